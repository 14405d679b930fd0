/*
 * Implements the text holder by handing the held text to util helpers. ReplaceText and
 * DownloadText return their result and, when store is set, also keep it as the held text.
 * Downloads go through a shared free function, so callers without a holder get the same request
 * settings.
 */
#include "holders/text_holder.h"

#include "platform/http_client.h"
#include "util/text_codec.h"

namespace norvak::holders {

void strings::SplitFive(const std::string& separator, SplitFiveResult& out) const {
    // The whole of out is assigned, so nothing from an earlier split stays in it.
    out = util::splitFive(text_, separator);
}

void strings::SplitTen(const std::string& separator, SplitTenResult& out) const {
    out = util::splitTen(text_, separator);
}

std::string strings::ReplaceText(const std::string& from, const std::string& to, bool store,
                                 ReplaceOptions options) {
    std::string result = util::replaceText(text_, from, to, options);
    if (store) text_ = result;
    return result;
}

std::string strings::DownloadText(const std::string& url, bool store) {
    // A holder built without an HTTP client downloads nothing, and with store set that clears the
    // held text.
    std::string result = http_ ? downloadText(*http_, url) : std::string();
    if (store) text_ = result;
    return result;
}

std::string downloadText(platform::HttpClient& http, const std::string& url) {
    platform::HttpOptions options;
    options.userAgent = "wxiwklc_ewbcy";
    options.readTimeout = std::chrono::milliseconds(30000);
    options.followRedirects = true;
    std::optional<std::string> body = http.get(url, options);
    // A failed GET and a body that cannot be decoded both end as "".
    if (!body) return {};
    return util::decodeReply(*body).value_or(std::string());
}

}  // namespace norvak::holders
