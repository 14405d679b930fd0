#pragma once

#include "settings/languages.h"

namespace norvak::ui::main_texts {

inline constexpr settings::Wording kLineLabelPrefix{"当前节点：", "Line:"};
inline constexpr settings::Wording kCloseWhileConnected{
    "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗",
    "Network is connected, are you sure you want to close it?"};
inline constexpr settings::Wording kAbout{"Norvak 客户端：登录、选择线路、测速并连接 VPN。",
                                          "Norvak client: log in, pick a line, test and connect."};

}  // namespace norvak::ui::main_texts
