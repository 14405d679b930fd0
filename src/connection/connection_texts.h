/*
 * Holds the connection subsystem's user-visible messages as constant Wording pairs, with the
 * Simplified Chinese text first and the English text second, grouped by the procedure that shows
 * them. Callers choose one side by language, as the controller's pick and PickWording calls do.
 * Traditional Chinese has no field of its own: where a message needs one, a separate Chinese
 * source string sits beside it. Some entries carry placeholders or embedded line breaks, and the
 * dial-up stack's numeric codes map to texts through a table keyed by code.
 */
#pragma once

#include <cstdint>

#include "settings/languages.h"

// The user-visible texts of the connection subsystem, Simplified Chinese and English.
namespace norvak::connection::texts {

using settings::Wording;

// Line change.
inline constexpr Wording kReadyNextLine{"正在准备连接下一条线路", "ready to connect next line..."};
// Both sides keep their wording as written, and the English one is split across two literals that
// the compiler joins into one string.
inline constexpr Wording kChangeTooOften{"你更换IP太频繁了，别累坏了，请稍等一下即可",
                                         "You replace the IP too much, do not tired, please wait "
                                         "a moment"};

// Connect procedure.
inline constexpr Wording kCleaningCache{"正在清理缓存和cookies", "cleaning IE cache and cookies"};
// Shown when a line the procedure needs cannot be found, so its advice is to restart the program
// rather than to choose another line.
inline constexpr Wording kLineMissing{"发生错误，请关闭程序再重新运行",
                                      "Error occurred, please close the program to run"};
// The panel and status variants share the same Chinese text and differ only in their English dots,
// so each place keeps its own look.
inline constexpr Wording kConnectingPanel{"正在建立连接", "Connecting...."};
inline constexpr Wording kConnectingStatus{"正在建立连接", "Connecting..."};
inline constexpr Wording kLineLabelPrefix{"连接线路：", "Line:"};
inline constexpr Wording kNetworkPoor{
    "服务器繁忙或此时网络质量差，请更换线路或稍后再试",
    "network quality is poor, please try connecting again or try again later"};
inline constexpr Wording kQueryFailed{
    "无法向服务器查询线路信息，请重新尝试连接或稍后再试.",
    "Unable to query the server line information, please try connecting again or try again "
    "later."};
// Used for a relay line that has no exit line to go on to, which is why it asks for a different
// line instead of a retry.
inline constexpr Wording kNoRelayExit{"此中转线路目前没有可用的出口线路，请更换线路再试",
                                      "This relay line has no exit line, please choose another "
                                      "line"};
inline constexpr Wording kConnectFailed{"连接失败，请重新尝试连接或稍后再试",
                                        "Connection failed, please try connecting again or "
                                        "try again later"};
// Tells the user that the connect procedure falls back to mode one when L2TP cannot be used.
inline constexpr Wording kL2tpUnsupported{
    "系统出错，不支持L2TP，将以模式一连接",
    "System error, does not support L2TP, will be linked with Mode 1"};
// The registry value name stays untranslated in both languages, so the user can search for it.
inline constexpr Wording kRegistryValueUnreadable{
    "注册表值 ProhibitIpSec 的类型不正确，无法读取",
    "The registry value ProhibitIpSec has the wrong type and cannot be read"};
inline constexpr Wording kRegistryValueUnwritable{"无法写入注册表值 ProhibitIpSec",
                                                  "The registry value ProhibitIpSec cannot be "
                                                  "written"};
// Prefix for a dial-stack code, followed by that code's kDialStackTexts entry or, for an unlisted
// code, the stack's own text.
inline constexpr Wording kDialStartError{"错误代码", "Error cole:"};
inline constexpr Wording kDialStackMissing{"本机无法拨号：", "This computer cannot dial: "};
// What the dial-up stack check found missing ("{names}", "{packages}", "{device}": its
// facts), joined by kDialStackSeparator.
inline constexpr Wording kDialStackNotInstalled{"未安装 {names}（软件包 {packages}）",
                                                "not installed: {names} (packages {packages})"};
// Same placeholders as kDialStackNotInstalled: the caller replaces {names} literally, so the brace
// spelling must match in both languages.
inline constexpr Wording kDialStackNoModprobe{"内核缺少 {names}，且未安装 modprobe",
                                              "the kernel lacks {names} and modprobe is not "
                                              "installed"};
inline constexpr Wording kDialStackNotLoaded{"内核缺少 {names}，modprobe 无法加载",
                                             "the kernel lacks {names} and modprobe could not "
                                             "load it"};
// Only {device} is filled here, because this case concerns the missing PPP device node and not any
// named module.
inline constexpr Wording kDialStackNoDevice{"内核的 PPP 设备 {device} 不存在",
                                            "the kernel's PPP device {device} is missing"};
// The check itself could not be made (the network helper did not answer it).
inline constexpr Wording kDialStackUnchecked{
    "无法向 Norvak 网络助手查询本机能否拨号",
    "the Norvak network helper could not be asked whether this computer can dial"};
// The Chinese separators are full-width punctuation with no space, while the English ones carry a
// trailing space, so callers must not add spacing of their own.
inline constexpr Wording kDialStackSeparator{"；", "; "};
inline constexpr Wording kDialStackNameSeparator{"、", ", "};
// Mode one pairs with the PPTP miniport and mode two with the L2TP miniport, and the protocol
// labels below follow the same pairing.
inline constexpr Wording kDeviceModeOne{"WAN 微型端口 (PPTP)", "WAN Miniport (PPTP)"};
inline constexpr Wording kDeviceModeTwo{"WAN 微型端口 (L2TP)", "WAN Miniport (L2TP)"};
inline constexpr Wording kProtocolModeOne{"模式: 模式一", "Protocol: Mode one"};
inline constexpr Wording kProtocolModeTwo{"模式: 模式二", "Protocol: Mode two"};

// The entry failure message, one paragraph each, joined by an empty line.
inline constexpr Wording kEntryFailure[] = {
    {"无法建立连接，请您尝试以下其中一种或多种操作:",
     "Unable to establish a connection, please try one or more of the following operation:"},
    {"1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可",
     "1、Your computer is the first use of L2TP protocol to login, please reboot your computer."},
    {"2、windows7/8/10系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行",
     "2、The windows7/8/10 system, the need to close the client, then right click the client "
     "file select run as Administrator"},
    {"3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动",
     "3、Open computer control panel -> open administrative tools -> Open Service -> Telephony "
     "and server is set to automatic and start"},
    {"4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择\"安全\","
     "添加SYSTEM并把它的权限中的完全控制给选上,确定后退出,重起一下即可",
     "4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full "
     "control,exit and relogin"},
    {"5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中",
     "5、Add this program to a firewall or antivirus software (such as 360) in the trust program"},
    {"6、关闭客户端后重新打开", "6、To reopen the client software"},
};

// L2TP first use and the forced restart.
inline constexpr Wording kFirstUseMessage{
    "1、此台电脑是第一次使用模式二，点击确定后将自动进行必要的参数设置，请稍等10秒左右\r\n\r\n"
    "2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试",
    "1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
    "2、If there is a special problem, please restart your computer"};
// Status-line counterpart of kFirstUseMessage, kept to a single line with no embedded breaks.
inline constexpr Wording kFirstUseStatus{"正在进行L2TP设置，请稍等10秒左右......",
                                         "Setting L2TP parameters, please wait for 10 seconds..."};
inline constexpr Wording kForceL2tpQuestion{"确定要强制生效L2TP的设置吗？",
                                            "Will force L2TP settings ?"};
// The \r\n\r\n leaves an empty line between the two sentences in a message box.
inline constexpr Wording kForceL2tpDone{"强制生效OK!\r\n\r\n尝试继续连接",
                                        "Have finished setting!\r\n\r\nTry to connect"};
// A plain single-line Chinese string kept as the Traditional source, since the Simplified text
// above holds line breaks that it does not share.
inline constexpr const char* kForceL2tpDoneTraditionalSource = "强制生效完成,尝试继续连接";

// Monitoring.
inline constexpr Wording kConnected{"连接成功", "Connected"};
// Status bar panel 0 receives this text both when the link comes up and when Timer2 announces it,
// while kConnected goes to the status line.
inline constexpr Wording kConnectedPanel{"服务器连接成功", "Connected"};
// Set in red by dialupcheck's time-out before the controls are reset.
inline constexpr Wording kDialTimedOut{"不能连接，请更换其它线路再试",
                                       "Unable to connect, please replace the other line retry"};
// The reason texts below are meant to follow this prefix when a dial error is explained.
inline constexpr Wording kErrorPrefix{"错误：", "Error:"};
inline constexpr Wording kReasonAuthentication{"服务器无法进行身份验证", "cannot be authenticated"};
inline constexpr Wording kReasonCredentials{"用户名和密码无法验证",
                                            "Username or password cannot be verified"};
inline constexpr Wording kReasonNetwork{"可能您的网络有限制或此线路存在故障",
                                        "May your network to limit or the line fault"};
inline constexpr Wording kReasonSystem{"系统故障，请重新打开客户端或重新启动电脑",
                                       "System fault, please open the client or restart the "
                                       "computer"};
inline constexpr Wording kReasonOther{"无法连接，请更换线路",
                                      "Unable to connect, please replace the line"};
// Opens the connected balloon, followed by the user name, a newline and the account information,
// converted to Traditional when that language is chosen.
inline constexpr Wording kBalloonUser{"用户名:", "UserName:"};
inline constexpr Wording kTrafficData{"已加速:", "Data:"};
// Both languages begin with two spaces, which set the online time apart from the traffic figure
// before it on the same line.
inline constexpr Wording kTrafficTime{"  在线时间:", "  Time:"};
// The three drop texts are shown together when autodialstatus finds the link gone: the status line
// in red, then the balloon title and body.
inline constexpr Wording kDropStatus{"已断开连接", "Disconnected"};
inline constexpr Wording kDropBalloonTitle{"断开提示", "Status Info"};
inline constexpr Wording kDropBalloonText{"已经断开连接", "vpn is disconnected"};

// Disconnect.
inline constexpr Wording kDisconnecting{"正在断开", "disconnecting...."};
inline constexpr Wording kDisconnectedPanel{"连接已断开", "Disconnected"};
// The panel and status variants differ in both languages, so each place shows its own wording.
inline constexpr Wording kDisconnectedStatus{"连接已经断开", "Disconected"};

// Status report verdicts: status line, message, and the source of the Traditional message.
inline constexpr Wording kVerdictStatus{"已经断开", "Disconnected"};
// Pairs a verdict's message with the Chinese source of its Traditional form, which may word things
// differently from the Simplified message, so edit both.
struct VerdictTexts {
    Wording message;
    const char* traditionalSource;
};
inline constexpr VerdictTexts kVerdictTooManyComputers{
    {"您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开",
     "Your account has been beyond the online computer connection number, please check the "
     "previous connection is disconnected"},
    "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"};
inline constexpr VerdictTexts kVerdictExpired{
    {"您的帐户已经已过期，请充值后再试",
     "This account has expired, please recharge in time to use"},
    "您的帐户已过期，请充值后再试"};
inline constexpr VerdictTexts kVerdictTimeUsedUp{
    {"您的帐户使用时间已用过，请充值后再试",
     "This account use time have used, please recharge in time to use"},
    "您的帐户使用时间已用完，请充值后再试"};

// The dial-up stack's own texts for its codes, shown after "错误代码" when a dial cannot
// start or fails; a code not listed shows the stack's text.
struct DialStackText {
    // The stack's numeric code, matched exactly; codes with no entry fall back to the stack's
    // text.
    std::uint32_t code;
    Wording text;
};
// Entries are not in code order (623 precedes 619), so any lookup over this table cannot rely on
// sorting.
inline constexpr DialStackText kDialStackTexts[] = {
    {87,
     {"用户名或密码含有拨号程序无法保存的字符。",
      "A name or password holds a character the dial-up stack cannot store."}},
    {123, {"拨号条目的名称无效。", "The entry name is not valid."}},
    // The helper's answer while another user's connection owns the computer's network.
    {602,
     {"本机另一位用户的连接正在使用中，请先在那里断开连接或关闭其窗口。",
      "Another user's connection is active on this computer: disconnect it there, or close "
      "that window, first."}},
    {623, {"找不到此连接的拨号条目。", "The phonebook entry for this connection does not exist."}},
    {619,
     {"连接建立前服务器断开了连接，或数据无法通过（网络可能限制了此线路）。",
      "The server ended the connection before it was up, or no data passed (the network "
      "may restrict this line)."}},
    {633,
     {"此电脑无法拨号：缺少PPP内核支持或拨号程序（pppd、pptp、xl2tpd），或端口被其他程序占用。",
      "This computer cannot dial: PPP kernel support or a dial-up program (pppd, pptp, "
      "xl2tpd) is missing, or another program holds the port."}},
    {691, {"服务器拒绝了用户名或密码。", "The user name or password was refused by the server."}},
    {718,
     {"协商连接时服务器停止了响应。",
      "The server stopped answering while the link was negotiated."}},
    {720,
     {"服务器未能为连接分配IPv4地址。",
      "The server did not agree on an IPv4 address for the link."}},
    {737,
     {"服务器把连接对端的地址设为服务器自身的地址，隧道会承载自己的数据包。",
      "The server gave the link's far end its own address, so the tunnel would carry its "
      "own packets."}},
    {741,
     {"此电脑的内核没有连接所需的MPPE加密。",
      "This computer's kernel has no MPPE encryption, which the connection requires."}},
    {742, {"服务器拒绝了所需的MPPE加密。", "The server refused the required MPPE encryption."}},
    {753,
     {"无法建立让流量通过连接的路由。",
      "The routes that send the traffic through the link could not be made."}},
    {769, {"没有到服务器的路由。", "There is no route to the server."}},
    {800, {"服务器没有响应或拒绝了连接。", "The server did not answer or refused the connection."}},
    {868, {"服务器名称没有IPv4地址。", "The server name has no IPv4 address."}},
    {930, {"无法验证服务器的身份。", "The server could not be authenticated."}},
};

}  // namespace norvak::connection::texts
