#pragma once

#include "settings/languages.h"

// The texts of the login exchange, Chinese and English; the Traditional wording is the
// conversion of the Chinese one (PickWording).
namespace norvak::service::login_texts {

using settings::Wording;

inline constexpr Wording kUserEmpty{"账号不能为空", "The user name cannot be empty"};
inline constexpr Wording kPasswordEmpty{"密码必须输入", "Password cannot be empty"};
inline constexpr Wording kConnecting{"请稍候，正在向主节点获取连接信息......",
                                     "Connecting to server, please wait......"};
inline constexpr Wording kUnreachable{
    "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试",
    "network quality is poor, please try connecting again or try again later"};
// Neither node check host answered (refused or timed out): the service is named, so the
// user does not look for an account or line problem.
inline constexpr Wording kServiceNoAnswer{
    "Norvak服务没有应答（节点检查超时或被拒绝），请检查网络连接或稍后再试",
    "The Norvak service did not answer (node check timed out or refused), please check your "
    "network connection or try again later"};
inline constexpr Wording kUpdateAvailable{
    "已经新版本，旧版本可能无法使用，建议您下载最新版本",
    "There have been updated version, the old version may not be available, we strongly "
    "recommend that you download the latest version"};
inline constexpr Wording kAccountError{"用户名或密码错误",
                                       "The user name or password is incorrect"};
inline constexpr Wording kAccountExpired{
    "此帐户已过期，请及时充值后才能使用此功能",
    "This account has expired, please recharge in time to use"};
inline constexpr Wording kAccountUsedUp{
    "此帐户免费测试时间已经用完，请注册正式帐户",
    "This account free test time has run out, please register normal account"};

inline constexpr Wording kSettingsFileDamaged{
    "设置文件已损坏，已另行保存；各项设置和记住的登录信息已恢复为默认值。",
    "The settings file was damaged and has been set aside; the settings and the remembered "
    "login have been reset to their defaults."};

inline constexpr Wording kUserLabelPrefix{"用户名：", "UserName："};
inline constexpr Wording kDisconnected{"未连接", "Disconnected"};
inline constexpr Wording kLocalIpPrefix{"本地IP为：", "Local IP："};

inline constexpr Wording kUpdateNoticeTitle{"更新提示", "Update Info"};
inline constexpr Wording kUpdateNoticeText{
    "已经有更新版本，强烈建议您下载最新版本",
    "There have been updated version, the old version may not be available, we strongly "
    "recommend that you download the latest version"};

}  // namespace norvak::service::login_texts
