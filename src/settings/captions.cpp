/*
 * Holds the fixed table of controls that a language change relabels, and answers lookups on it.
 * kRows lists every login window row before every main window row, and captionRows(window) relies
 * on each window's rows being contiguous. findCaptionRow finds one row by window, control name and
 * tree column. captionFor turns a row into the caption for a UI language, with one exception for
 * the login welcome label. captionFor never returns the designed caption it stores.
 */
#include "settings/captions.h"

#include <algorithm>
#include <array>

#include "settings/languages.h"

namespace norvak::settings {
namespace {

constexpr auto L = CaptionWindow::login;
constexpr auto M = CaptionWindow::main;
constexpr auto C = CaptionTarget::caption;
constexpr auto I = CaptionTarget::menuItem;

// Designed, Simplified and English captions, as the language change applies them. The
// Simplified captions differ from the designed ones in places (for example "登  录" for
// "登  陆", ASCII colons for full-width ones); both are kept as they are.
constexpr std::array kRows = {
    // login window Tfrmlogin
    CaptionRow{L, "sLabel1", C, -1, "", "用户名:", "用户名:", "UserName:"},
    CaptionRow{L, "sLabel2", C, -1, "", "密  码:", "密  码:", "Password:"},
    CaptionRow{L, "sLabel3", C, -1, "", "语  言:", "语  言:", "Language:"},
    CaptionRow{L, "chkpass", C, -1, "", "记住密码", "记住密码", "save pass"},
    CaptionRow{L, "sButton1", C, -1, "", "帐户注册", "帐户注册", "Register"},
    CaptionRow{L, "sButton2", C, -1, "", "帐户充值", "帐户充值", "Top Up"},
    CaptionRow{L, "sButton3", C, -1, "", "在线购买", "在线购买", "Website"},
    CaptionRow{L, "sButton4", C, -1, "", "联系客服", "联系客服", "Service QQ"},
    CaptionRow{L, "btn_login", C, -1, "", "登  陆", "登  录", "Login"},
    CaptionRow{L, "btn_exit", C, -1, "", "关  闭", "关  闭", "Cancel"},
    CaptionRow{L, "Label3", C, -1, "", "", "欢迎使用Norvak动态版 v2.0",
               "Welcome to use Norvak ADSL Client v2.0"},
    CaptionRow{L, "sGroupBox1", C, -1, "", "登陆", "登录", "Login"},
    // main window Tfrmmain
    CaptionRow{M, "sLabel2", C, -1, "", "地区：", "地区:", "Area:"},
    CaptionRow{M, "sLabel3", C, -1, "", "线路：", "线路:", "Line:"},
    CaptionRow{M, "sLabel4", C, -1, "", "模式：", "模式:", "Protocol:"},
    CaptionRow{M, "sLabel5", C, -1, "", "路由：", "路由:", "Route:"},
    CaptionRow{M, "routetype", CaptionTarget::text, -1, "", "全局加速", "全局加速", "global"},
    CaptionRow{M, "sCheckBox1", C, -1, "", "增强加密", "增强加密", "128bit Encryption"},
    CaptionRow{M, "btn_speed", C, -1, "", "批量测速", "批量测速", "Bat Speed"},
    CaptionRow{M, "cesu", C, -1, "", "单个测速", "单个测速", "Speed test"},
    CaptionRow{M, "statuslabel", C, -1, "", "未连接", "未连接", "Disconnected"},
    CaptionRow{M, "protocollabel", C, -1, "", "协议：PPTP", "模式: 模式二", "Protocol: Mode two"},
    CaptionRow{M, "vt1", CaptionTarget::treeColumn, 0, "", "线路名称", "线路名称", "Line name"},
    CaptionRow{M, "vt1", CaptionTarget::treeColumn, 1, "", "延时(ms)", "延时(ms)", "Delay(ms)"},
    CaptionRow{M, "vt1", CaptionTarget::treeColumn, 2, "", "在线率", "在线率", "Online rate"},
    CaptionRow{M, "N2", I, -1, "mm1", "帐户管理", "用户管理", "User Management"},
    CaptionRow{M, "N11", I, -1, "mm1", "帐户注册", "用户注册", "Register"},
    CaptionRow{M, "N3", I, -1, "mm1", "帐户充值", "用户充值", "Top Up"},
    CaptionRow{M, "N4", I, -1, "mm1", "修改密码", "修改密码", "Update Password"},
    CaptionRow{M, "H1", I, -1, "mm1", "使用帮助", "使用帮助", "Help"},
    CaptionRow{M, "V1", I, -1, "mm1", "使用教程", "使用教程", "Tutorial"},
    CaptionRow{M, "A1", I, -1, "mm1", "常见问题", "常见问题", "FAQ"},
    CaptionRow{M, "N12", I, -1, "mm1", "用户须知", "用户须知", "Readme"},
    CaptionRow{M, "N13", I, -1, "mm1", "新闻公告", "新闻公告", "News"},
    CaptionRow{M, "N1", I, -1, "mm1", "关于", "关于", "About"},
    CaptionRow{M, "O1", I, -1, "mm1", "刷新线路", "刷新线路", "Refresh line"},
    CaptionRow{M, "N14", I, -1, "mm1", "刷新线路", "刷新线路", "Refresh line"},
    CaptionRow{M, "N15", I, -1, "mm1", "高级设置", "高级设置", "Advanced settings"},
    CaptionRow{M, "N17", I, -1, "linemenu", "单个测速", "单个测速", "Speed test"},
    CaptionRow{M, "N18", I, -1, "linemenu", "启用连接", "启动连接", "Connect"},
    CaptionRow{M, "N19", I, -1, "linemenu", "复制线路名称", "复制线路名称", "copy line name"},
    CaptionRow{M, "N9", I, -1, "taskmenu1", "显示主界面", "显示主界面", "Show Main Window"},
    CaptionRow{M, "N7", I, -1, "taskmenu1", "退出", "退出", "Exit"},
    CaptionRow{M, "N16", I, -1, "taskmenu1", "高级设置", "高级设置", "Advanced settings"},
    CaptionRow{M, "N8", I, -1, "taskmenu1", "关于", "关于", "About"},
    CaptionRow{M, "btn_conn", C, -1, "", "启动连接", "启动连接", "Connect"},
    CaptionRow{M, "btn_disconn", C, -1, "", "断开连接", "断开连接", "Disconnect"},
    CaptionRow{M, "linenamesearch", C, -1, "", "搜索", "搜索", "Search"},
    CaptionRow{M, "aclcheck", C, -1, "", "启用自动换IP", "启用自动换IP", "Enable Auto Change IP"},
    CaptionRow{M, "sLabel6", C, -1, "", "时间间隔:", "时间间隔为：", "Interval:"},
    CaptionRow{M, "sLabel7", C, -1, "", "秒", "秒", "seconds"},
    // Two blanks between "clean" and "IE" in the English caption, as the client shows it.
    CaptionRow{M, "acldelcheck", C, -1, "", "自动清理IE缓存和Cookies", "自动清理IE缓存和Cookies",
               "Auto clean  IE cache and Cookies"},
    CaptionRow{M, "shortcutkeycheck", C, -1, "", "启用手工换IP热键", "启用手工换IP热键",
               "Enable Hotkey"},
    CaptionRow{M, "redialcheck", C, -1, "", "启用断线自动重拨", "启用断线自动重拨",
               "Enable auto redial"},
    CaptionRow{M, "sLabel8", C, -1, "", "重拨间隔时间:", "重拨间隔时间：", "interval:"},
    CaptionRow{M, "sLabel9", C, -1, "", "秒", "秒", "seconds"},
    CaptionRow{M, "stoplocalcheck", C, -1, "", "断线状态时自动禁止本地网络(掉线断网)",
               "断线状态时自动禁止本地网络(掉线断网)",
               "Automatically disable local networks when disconnected"},
};

// Matches the login window's Label3 only. The main window has no Label3 row, and the sLabel2 and
// sLabel3 names found in both windows are told apart by window.
bool isWelcomeLabel(const CaptionRow& row) {
    return row.window == CaptionWindow::login && row.control == "Label3";
}

}  // namespace

// The whole table, as a non-owning view of static storage, so the span stays valid for the life of
// the program.
std::span<const CaptionRow> captionRows() {
    return kRows;
}

// Takes the run from the window's first row up to the next row of the other window. With login
// rows first and main rows after, each window gives one run; a row put out of that grouping would
// fall outside the span. A window with no rows gives an empty span, because first is then the end.
std::span<const CaptionRow> captionRows(CaptionWindow window) {
    const auto first = std::find_if(kRows.begin(), kRows.end(), [window](const CaptionRow& row) {
        return row.window == window;
    });
    const auto last = std::find_if(
        first, kRows.end(), [window](const CaptionRow& row) { return row.window != window; });
    return {first, last};
}

// A linear scan that returns the first exact match. column defaults to -1, so a tree header needs
// its index: vt1 with 0, 1 or 2 finds a row, while vt1 with -1 gives nullptr. O1 and N14 share
// captions but are separate rows, each found by its own name.
const CaptionRow* findCaptionRow(CaptionWindow window, std::string_view control, int column) {
    for (const CaptionRow& row : kRows) {
        if (row.window == window && row.control == control && row.column == column) return &row;
    }
    return nullptr;
}

// For kLanguageTraditional, the login Label3 gets the application title instead of its converted
// Simplified caption. Every other row, and Label3 in other languages, goes through PickWording
// with only the Simplified and English captions.
std::string captionFor(const CaptionRow& row, int uiLanguage) {
    if (uiLanguage == kLanguageTraditional && isWelcomeLabel(row)) {
        return applicationTitle(kLanguageTraditional);
    }
    return PickWording(uiLanguage, Wording{row.simplified, row.english});
}

}  // namespace norvak::settings
