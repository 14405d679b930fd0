#pragma once

namespace norvak::netconfig {

// A user-visible text in its Simplified Chinese and English wordings; the caller picks one
// by the interface language.
struct TextPair {
    const char* chinese;
    const char* english;
};

// Shown when a chosen DNS list is not a list of IPv4 addresses and was not applied.
inline constexpr TextPair kDnsListRefused{
    "DNS服务器地址格式不正确（应为以逗号分隔的IPv4地址），未作更改",
    "The DNS server list is not a comma-separated list of IPv4 addresses; nothing was changed"};

// Shown when the system refused a DNS change.
inline constexpr TextPair kDnsWriteFailed{"无法更改DNS服务器设置",
                                          "Unable to change the DNS servers"};

// Shown at start when the record of an earlier run's network changes could not be read
// (it is kept for inspection): what that run changed may still be in place.
inline constexpr TextPair kNetworkMayNeedALook{
    "上次运行留下的网络更改记录已损坏或来自更新的版本，已另存备查；本机的网络设置（路由、DNS）可能"
    "需要检查",
    "The record of the network changes left by an earlier run is damaged or from a newer "
    "version and was kept aside; the network settings (routes, DNS) may need a look"};

// Shown after a cookie cleaning that running browsers survived ("{browsers}": their names).
// The client never ends a browser: the user closes it, and the next cleaning clears them.
inline constexpr TextPair kBrowsersKeptCookies{
    "正在运行的浏览器保留了 Cookies：{browsers}。关闭这些浏览器后，下次连接或换线时即可清除。",
    "Running browsers kept their cookies: {browsers}. Close them, and the next connection or "
    "line change clears them."};
// Between two browser names.
inline constexpr TextPair kBrowserNameSeparator{"、", ", "};

}  // namespace norvak::netconfig
