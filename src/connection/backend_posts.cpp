#include "connection/backend_posts.h"

#include "platform/http_client.h"
#include "service/endpoints.h"
#include "util/text_codec.h"

namespace norvak::connection {

std::optional<std::string> postExchange(platform::HttpClient& http, const std::string& host,
                                        std::string_view path, const service::FormFields& fields,
                                        std::chrono::milliseconds timeout) {
    platform::HttpOptions options;
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    options.headers = {{"Accept", "text/html, */*"}};
    options.readTimeout = timeout;
    options.followRedirects = false;
    auto body =
        http.postForm(service::hostUrl(host, path), service::encodeFormBody(fields), options);
    if (!body) return std::nullopt;
    return util::decodeReply(*body);
}

service::FormFields ipCheckFields(const std::string& serverAddress, const std::string& userName,
                                  const std::string& password, const std::string& checkCode) {
    return {{"serverip", serverAddress},
            {"username", userName},
            {"Upassword", password},
            {"checkcode", checkCode}};
}

service::FormFields statusReportFields(const ReportFacts& facts) {
    return {{"serverip", facts.serverAddress},
            {"userpeerip", facts.publicIp},
            {"clientip", facts.clientAddress},
            {"uniqueid", facts.connectionId},
            {"username", facts.userName},
            {"xmitdata", std::to_string(facts.sent)},
            {"recvdata", std::to_string(facts.received)},
            {"onlinetime", std::to_string(facts.onlineSeconds)}};
}

service::FormFields stopReportFields(const ReportFacts& facts) {
    return {{"serverip", facts.serverAddress},
            {"clientip", facts.publicIp},
            {"uniqueid", facts.connectionId},
            {"username", facts.userName},
            {"xmitdata", std::to_string(facts.sent)},
            {"recvdata", std::to_string(facts.received)},
            {"onlinetime", std::to_string(facts.onlineSeconds)}};
}

}  // namespace norvak::connection
