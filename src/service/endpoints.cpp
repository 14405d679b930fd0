#include "service/endpoints.h"

#include "build_settings.h"
#include "service/form_post.h"

namespace norvak::service {

EndpointSettings EndpointSettings::defaults() {
    return EndpointSettings{
        std::string(build::kNodeCheckUrl),     std::string(build::kFallbackHost),
        std::string(build::kAccountHost),      std::string(build::kLoginBannerHost),
        std::string(build::kNoticeBannerHost), std::string(build::kWebSite),
    };
}

std::string hostUrl(const std::string& host, std::string_view path) {
    return "http://" + host + std::string(path);
}

std::string languageVariant(std::string_view path, int uiLanguage) {
    std::string result(path);
    const char* suffix = uiLanguage == 2 ? "_en" : uiLanguage == 3 ? "_tw" : nullptr;
    std::size_t dot = result.rfind(".php");
    if (suffix && dot != std::string::npos) result.insert(dot, suffix);
    return result;
}

std::string lineListQuery(const std::string& viewKey, const std::string& userName) {
    // The user name is typed text: encoded like a form value so that a blank, "&" or "#"
    // cannot cut the query short.
    return "?viewstr=" + encodeFormValue(viewKey) + "&&viewuser=" + encodeFormValue(userName);
}

}  // namespace norvak::service
