#include "util/strings.h"

#include "platform/http_client.h"
#include "util/text_codec.h"

namespace norvak::util {

namespace {

template <std::size_t N>
std::array<std::string, N> splitInto(const std::string& text, const std::string& separator) {
    std::array<std::string, N> out;
    std::size_t filled = 0;
    std::size_t start = 0;
    if (!separator.empty()) {
        for (std::size_t at = text.find(separator, start); at != std::string::npos;
             at = text.find(separator, start)) {
            if (at > start && filled < N) out[filled++] = text.substr(start, at - start);
            start = at + separator.size();
        }
    }
    if (filled < N) out[filled] = text.substr(start);
    return out;
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t findFrom(const std::string& text, const std::string& what, std::size_t from,
                     bool ignoreCase) {
    if (!ignoreCase) return text.find(what, from);
    if (what.size() > text.size()) return std::string::npos;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && foldAscii(text[i + k]) == foldAscii(what[k])) ++k;
        if (k == what.size()) return i;
    }
    return std::string::npos;
}

}  // namespace

SplitFiveResult splitFive(const std::string& text, const std::string& separator) {
    return splitInto<5>(text, separator);
}

SplitTenResult splitTen(const std::string& text, const std::string& separator) {
    return splitInto<10>(text, separator);
}

std::string replaceText(const std::string& text, const std::string& from, const std::string& to,
                        ReplaceOptions options) {
    if (from.empty()) return text;
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = findFrom(text, from, 0, options.ignoreCase); at != std::string::npos;
         at = findFrom(text, from, start, options.ignoreCase)) {
        result.append(text, start, at - start).append(to);
        start = at + from.size();
        if (!options.replaceAll) break;
    }
    return result.append(text, start, std::string::npos);
}

std::string trimmed(const std::string& text) {
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

void strings::SplitFive(const std::string& separator, SplitFiveResult& out) const {
    out = splitFive(text_, separator);
}

void strings::SplitTen(const std::string& separator, SplitTenResult& out) const {
    out = splitTen(text_, separator);
}

std::string strings::ReplaceText(const std::string& from, const std::string& to, bool store,
                                 ReplaceOptions options) {
    std::string result = replaceText(text_, from, to, options);
    if (store) text_ = result;
    return result;
}

std::string strings::DownloadText(const std::string& url, bool store) {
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
    if (!body) return {};
    return decodeReply(*body).value_or(std::string());
}

}  // namespace norvak::util
