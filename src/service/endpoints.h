#pragma once

#include <string>
#include <string_view>

namespace norvak::service {

// Where the backend lives. Defaults come from the build settings; tests point a copy
// at a stand-in backend on an ephemeral port.
struct EndpointSettings {
    std::string nodeCheckUrl;      // full URL of the node check on the primary check host
    std::string fallbackHost;      // host:port of the fallback node check
    std::string accountHost;       // host:port of account operations before a login
    std::string loginBannerHost;   // host:port of the login window's banner page
    std::string noticeBannerHost;  // host:port of the notice page
    std::string webSite;           // https base address of the public web site

    static EndpointSettings defaults();
};

namespace paths {
inline constexpr std::string_view kNodeCheck = "/sysadmin/useradmin/netchecknorvak02.php";
inline constexpr std::string_view kUserCheck = "/sysadmin/useradmin/userchecknorvak02.php";
inline constexpr std::string_view kLineList = "/sysadmin/useradmin/vpnlistnorvak02.php";
inline constexpr std::string_view kLineListRefresh = "/sysadmin/useradmin/flushvpnlistnorvak02.php";
inline constexpr std::string_view kIpCheck = "/sysadmin/useradmin/ipchecknorvak02.php";
inline constexpr std::string_view kStatusCheck = "/sysadmin/useradmin/statuschecknorvak02.php";
inline constexpr std::string_view kStopCheck = "/sysadmin/useradmin/stopchecknorvak02.php";
inline constexpr std::string_view kRegister = "/sysadmin/useradmin/user_self_new_savenorvak02.php";
inline constexpr std::string_view kRecharge = "/sysadmin/useradmin/reckon_new_savenorvak02.php";
inline constexpr std::string_view kChangePassword = "/sysadmin/useradmin/mypass_savenorvak02.php";
inline constexpr std::string_view kMainTopPage = "/norvakclient02/maintop.htm";
inline constexpr std::string_view kNewsPage = "/norvakclient02/news.htm";
inline constexpr std::string_view kLoginBannerPage = "/norvakclient02/top.htm";
inline constexpr std::string_view kNoticePage = "/norvakclient02/right.htm";
inline constexpr std::string_view kBuyPage = "/buy.html";
inline constexpr std::string_view kContactPage = "/contact.html";
}  // namespace paths

// "http://" + host + path; host is "name:port", path begins with "/".
std::string hostUrl(const std::string& host, std::string_view path);

// The script of the interface language: "_en" (2) or "_tw" (3) before ".php", else as is.
std::string languageVariant(std::string_view path, int uiLanguage);

// The line list query: "?viewstr=" + key + "&&viewuser=" + user (the doubled "&" is
// what the backend expects), both values percent-encoded as form values.
std::string lineListQuery(const std::string& viewKey, const std::string& userName);

}  // namespace norvak::service
