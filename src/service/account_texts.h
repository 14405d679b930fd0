/*
 * Holds every text of the three account windows as constexpr Wording pairs, the Chinese wording
 * first and the English second. Being inline in a header, each constant has one definition shared
 * by every file that includes it. The constants are grouped by window: the registration's refusals
 * and outcomes, then the recharge's, then the password change's, then the captions, buttons and
 * field labels. No language is chosen here; that happens where a Wording is shown.
 */
#pragma once

#include "settings/languages.h"

// The texts of the account windows, Chinese and English; the Traditional wording is the
// conversion of the Chinese one (PickWording).
namespace norvak::service::account_texts {

using settings::Wording;

// Registration refusals: an empty user name, a user name with characters other than letters and
// digits, and a registration attempted while a connection is up.
inline constexpr Wording kUserEmpty{"用户名不能为空", "The user name cannot be empty"};
inline constexpr Wording kUserCharacters{
    "用户名只能为字母和数字或两者的组合",
    "User name can only be letters and numbers or a combination of the two"};
inline constexpr Wording kDisconnectFirst{"请您断开连接后进行操作",
                                          "Please disconnect before you operate"};
// The same six-character minimum appears again as kNewPasswordTooShort for the password change,
// with the same English text.
inline constexpr Wording kPasswordTooShort{"密码至少6位", "Need at least 6"};
inline constexpr Wording kConfirmEmpty{"确认密码不能为空", "Confirm Password can not be empty"};
inline constexpr Wording kPasswordsDiffer{"输入的二次密码不一致",
                                          "The two input password do not match"};
// kContactMissing and kRegisterHint carry the same Chinese text and differ only in English, so
// editing one leaves the other as it was.
inline constexpr Wording kContactMissing{"联系信息至少要填写一项",
                                         "The above 4 at least need to fill in 1"};
// Registration outcomes after a reply: registration switched off, a name already taken, success
// and failure.
inline constexpr Wording kRegisterStopped{
    "已经停止注册功能，请联系客服",
    "Has stopped registration function, please contact customer service"};
inline constexpr Wording kUserExists{"用户名已经存在，请重新输入用户名",
                                     "User name already exists, please re-enter a new name"};
inline constexpr Wording kRegistered{"注册成功", "Successfully registered"};
inline constexpr Wording kRegisterFailed{"注册失败，请再试",
                                         "Registration failed, please try again"};

// Recharge refusals: an empty account password, and an empty or malformed card number or card
// password; the format rule itself is not held here.
inline constexpr Wording kPasswordEmpty{"密码不能为空", "Password can not be empty"};
inline constexpr Wording kCardEmpty{"充值卡号不能为空", "Card number can not be empty"};
inline constexpr Wording kCardFormat{"充值卡号格式不对", "Card number format is wrong"};
inline constexpr Wording kCardPasswordEmpty{"充值卡密码不能为空", "Card password can not be empty"};
inline constexpr Wording kCardPasswordFormat{"充值卡密码格式不对", "Card password format is wrong"};
// Recharge outcomes: wrong account, wrong card, expired card, success and failure.
inline constexpr Wording kWrongAccount{
    "用户名或密码不对，请核对后再试",
    "The user name or password is incorrect, please check and try again"};
inline constexpr Wording kWrongCard{
    "充值卡号或密码不对，请核对后再试",
    "The card number or password is incorrect, please check and try again"};
inline constexpr Wording kCardExpired{"此充值卡已过期，请核对后再试",
                                      "This card has expired, please check and try again"};
inline constexpr Wording kRecharged{"充值成功", "Successfully recharged"};
inline constexpr Wording kRechargeFailed{"充值失败，请稍后再试",
                                         "Recharge failed, please try again later"};

// The old-password refusal has the same English wording as kPasswordEmpty, so English users see
// one message for both.
inline constexpr Wording kOldPasswordEmpty{"旧密码不能为空", "Password cannot be empty"};
inline constexpr Wording kNewPasswordTooShort{"新密码至少6位", "Need at least 6"};
inline constexpr Wording kPasswordChanged{"修改成功", "Successfully updated"};
inline constexpr Wording kChangeFailed{"修改失败，请稍后再试",
                                       "update failed, please try again later"};

// Window captions, labels and buttons.
inline constexpr Wording kRegisterCaption{"帐户注册", "Register"};
inline constexpr Wording kRegisterHint{"联系信息至少要填写一项", "need to fill in 1"};
// All three submit buttons read "Submit" in English but differ in Chinese, so each window keeps
// its own constant.
inline constexpr Wording kRegisterButton{"注册", "Submit"};
inline constexpr Wording kRechargeCaption{"帐户充值", "Top Up by Pre-paid cards"};
inline constexpr Wording kRechargeButton{"充值", "Submit"};
inline constexpr Wording kBuyCardButton{"在线充值续费", "Buy Card"};
inline constexpr Wording kChangeCaption{"修改密码", "Update Password"};
inline constexpr Wording kChangeButton{"修改", "Submit"};
inline constexpr Wording kCancelButton{"取消", "Cancel"};

// kLabelUserName and kLabelUserId share their Chinese label and differ only in English, as
// kLabelPassword and kLabelOldPassword do.
inline constexpr Wording kLabelUserName{"用户名:", "UserName:"};
inline constexpr Wording kLabelUserId{"用户名:", "UserID:"};
inline constexpr Wording kLabelPassword{"密码:", "Password:"};
inline constexpr Wording kLabelOldPassword{"旧密码:", "Password:"};
inline constexpr Wording kLabelNewPassword{"新密码:", "New Password:"};
inline constexpr Wording kLabelConfirm{"确认密码:", "Confirm Password:"};
inline constexpr Wording kLabelFullName{"姓名:", "Full name:"};
inline constexpr Wording kLabelPhone{"电话:", "Phone:"};
inline constexpr Wording kLabelEmail{"邮箱:", "E-Mail:"};
// The QQ label is the same text in both languages.
inline constexpr Wording kLabelQq{"QQ:", "QQ:"};
inline constexpr Wording kLabelAddress{"地址:", "Address:"};
inline constexpr Wording kLabelCardId{"充值卡号:", "Card ID:"};
inline constexpr Wording kLabelCardPassword{"充值密码:", "Card Password:"};

}  // namespace norvak::service::account_texts
