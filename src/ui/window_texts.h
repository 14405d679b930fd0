#pragma once

#include "settings/languages.h"

// Texts the windows add around the backend's exchanges and the line list: what a wait is
// for, how it ends, what an empty list means, and what to do when no browser opens.
namespace norvak::ui::window_texts {

using settings::Wording;

// What a running wait is for (the busy indicator's text).
inline constexpr Wording kWaitNodeCheck{"正在连接服务节点（节点检查）……",
                                        "Contacting the service node (node check)..."};
inline constexpr Wording kWaitUserCheck{"正在验证帐户……", "Checking the account..."};
inline constexpr Wording kWaitLineList{"正在下载线路列表……", "Downloading the line list..."};
inline constexpr Wording kWaitLineListRefresh{"正在刷新线路列表……", "Refreshing the line list..."};
inline constexpr Wording kWaitIpCheck{"正在向服务器查询线路信息……",
                                      "Asking the server for the line's details..."};
inline constexpr Wording kWaitStatusReport{"正在向服务器报告连接状态……",
                                           "Reporting the connection status..."};
inline constexpr Wording kWaitStopReport{"正在向服务器报告断开……",
                                         "Reporting the disconnection..."};
inline constexpr Wording kWaitRegistration{"正在提交注册……", "Submitting the registration..."};
inline constexpr Wording kWaitRecharge{"正在提交充值……", "Submitting the top-up..."};
inline constexpr Wording kWaitPasswordChange{"正在提交密码修改……",
                                             "Submitting the password change..."};
inline constexpr Wording kWaitOther{"正在等待服务器的答复……", "Waiting for the server..."};
// Seconds waited so far, after the text; %1 is the number.
inline constexpr Wording kWaitedSeconds{"已等待 %1 秒", "%1 s"};
inline constexpr Wording kCancelWait{"取消", "Cancel"};

// How a cancelled wait ends.
inline constexpr Wording kRefreshCancelled{
    "已取消刷新线路，线路列表没有改变。需要时请再次点击菜单“刷新线路”。",
    "Refreshing the lines was cancelled; the line list is unchanged. Use the menu \"Refresh "
    "line\" again when you need it."};
inline constexpr Wording kAccountPostCancelled{
    "已停止等待服务器的答复，无法确定服务器是否已经处理。请稍后查看帐户信息，需要时再提交一次。",
    "Stopped waiting for the server's answer; the server may or may not have done it. Check "
    "your account later and submit again if needed."};

// In the line tree's place when it shows no line.
inline constexpr Wording kNoLines{
    "没有可用的线路：线路列表是空的或没有下载成功。请点击菜单“刷新线路”重新获取线路列表。",
    "No lines: the line list is empty or could not be downloaded. Use the menu \"Refresh "
    "line\" to download it again."};
// %1 is the search text.
inline constexpr Wording kNoLineMatches{
    "当前地区没有名称包含“%1”的线路。搜索只在当前地区内进行，请先选择其他地区再搜索。",
    "No line of this area has \"%1\" in its name. The search looks in the current area; "
    "choose another area to search there."};

// The line menu's items that act on a line name it; %1 is the item, %2 the line.
inline constexpr Wording kMenuItemForLine{"%1：%2", "%1: %2"};

// No browser could be started for a web address; %1 is the address.
inline constexpr Wording kNoBrowser{
    "无法打开网页浏览器。请在浏览器中手动打开以下地址：\n%1",
    "No web browser could be opened. Please open this address in a browser by hand:\n%1"};

}  // namespace norvak::ui::window_texts
