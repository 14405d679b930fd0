#pragma once

#include "settings/languages.h"

namespace norvak::ui::main_texts {

inline constexpr settings::Wording kLineLabelPrefix{"当前节点：", "Line:"};
inline constexpr settings::Wording kCloseWhileConnected{
    "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗",
    "Network is connected, are you sure you want to close it?"};
inline constexpr settings::Wording kAbout{"Norvak 客户端：登录、选择线路、测速并连接 VPN。",
                                          "Norvak client: log in, pick a line, test and connect."};
// The change-IP hot key. The hint is designed, so it stays Chinese in every language.
inline constexpr settings::Wording kHotKeyTaken{
    "此热键已被其他程序占用，请选择其他热键：",
    "Another program already holds this hot key, please choose another one: "};
// The desktop answered a registration later and assigned nothing; %1 is the key's name.
inline constexpr settings::Wording kHotKeyNotAssigned{
    "桌面没有分配热键 %1：请在桌面的键盘设置中把命令 norvak --change-line 设为快捷键",
    "The desktop did not assign the hot key %1; bind the command norvak --change-line in the "
    "desktop's keyboard settings"};
inline constexpr const char* kNoGlobalHotKeyHint =
    "此桌面不提供全局热键：请在桌面的键盘设置中把命令 norvak --change-line 设为快捷键，"
    "并勾选此项";

inline constexpr settings::Wording kSecondsUnit{" 秒", " s"};

// The tray tooltip's second line: where the connection stands.
inline constexpr settings::Wording kTrayIdle{"未连接", "Disconnected"};
inline constexpr settings::Wording kTrayConnecting{"正在连接：", "Connecting: "};
inline constexpr settings::Wording kTrayConnected{"已连接：", "Connected: "};
inline constexpr settings::Wording kTrayFailed{"连接失败", "Connection failed"};

}  // namespace norvak::ui::main_texts
