/*
 * Checks at start whether the helper accepts this user, and when it does not, warns in the
 * language the login window saved. It then hands the channel to a HelperWatch, which the channel's
 * lost handler wakes. A loss starts one reconnect thread at a time. That thread repeats a hello
 * until a helper answers, and each outcome is posted to the user-interface thread as a warning.
 * The watch's mutex guards stopping_, reconnecting_ and the thread object. The destructor sets
 * stopping_ and joins the thread, so it may wait out a hello that is already in progress.
 */
#include "app/program/helper_notice.h"

#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <iostream>

#include "platform/remote/helper_channel.h"
#include "service/login_choices.h"
#include "settings/languages.h"

namespace norvak::app {
namespace {

namespace wire = platform::wire;
using settings::Wording;

// How long the first request may wait for the helper's verdict: polkit may be asking for an
// administrator's password in the desktop's authentication dialog.
constexpr std::chrono::minutes kVerdictWait{5};

// Used for every start reply that is not a refusal, such as a helper that does not answer; it has
// no placeholders to fill.
constexpr Wording kHelperUnreachable{
    "无法连接 Norvak 网络助手，因此不能连接 VPN。请安装 norvak 软件包，或运行 "
    "“sudo systemctl start norvak-helper.socket” 启动网络助手（没有 systemd 时运行 "
    "“sudo service norvak-helper start”）。",
    "The Norvak network helper cannot be reached, so the VPN cannot connect. Install the "
    "norvak package, or start the helper with \"sudo systemctl start norvak-helper.socket\" "
    "(without systemd: \"sudo service norvak-helper start\")."};
// The refusal wordings carry {user} and {group}; helperProblemText fills them only after the
// language is picked.
constexpr Wording kNotInGroup{
    "用户 {user} 不能使用 Norvak 网络助手，因为该用户不在 {group} 组中，而本机没有可以询问的 "
    "polkit。请让管理员运行 “sudo adduser {user} {group}”，然后注销并重新登录。",
    "The user {user} cannot use the Norvak network helper because the user is not in the "
    "group {group} and this computer has no polkit to ask. Ask an administrator to run "
    "\"sudo adduser {user} {group}\", then log out and log in again."};
constexpr Wording kNeedsAdministrator{
    "用户 {user} 不能使用 Norvak 网络助手，因为这不是本机的活动会话，需要管理员密码，却没有"
    "认证代理可以询问。请在本机的桌面会话中启动 Norvak，或让管理员运行 "
    "“sudo adduser {user} {group}”，然后注销并重新登录。",
    "The user {user} cannot use the Norvak network helper because this is not an active "
    "session on this computer and no authentication agent could ask for an administrator's "
    "password. Start Norvak in a desktop session on this computer, or ask an administrator to "
    "run \"sudo adduser {user} {group}\", then log out and log in again."};
constexpr Wording kDismissed{
    "用户 {user} 不能使用 Norvak 网络助手，因为管理员认证被取消了。请重新启动 Norvak "
    "并输入管理员密码，或让管理员运行 “sudo adduser {user} {group}”，然后注销并重新登录。",
    "The user {user} cannot use the Norvak network helper because the administrator "
    "authentication was cancelled. Start Norvak again and enter an administrator's password, "
    "or ask an administrator to run \"sudo adduser {user} {group}\", then log out and log in "
    "again."};
constexpr Wording kDenied{
    "用户 {user} 不能使用 Norvak 网络助手，因为本机的 polkit 没有允许（管理员密码不正确，"
    "或规则拒绝了该用户）。请让管理员运行 “sudo adduser {user} {group}”，然后注销并重新登录。",
    "The user {user} cannot use the Norvak network helper because this computer's polkit did "
    "not allow it (the administrator's password was wrong, or its rules refuse this user). "
    "Ask an administrator to run \"sudo adduser {user} {group}\", then log out and log in "
    "again."};
// The only refusal wording without {group}, so the group replacement finds nothing here.
constexpr Wording kTooManyConnections{
    "Norvak 网络助手已为用户 {user} 服务了它允许的最多连接，或已满负荷。请关闭该用户的其他 "
    "Norvak 窗口，然后重新启动 Norvak。",
    "The Norvak network helper already serves as many connections of the user {user} as it "
    "allows, or as many as it can. Close the other Norvak windows of this user, then start "
    "Norvak again."};
// The three loss wordings map one to one onto HelperLossText through helperLossWording and carry
// no placeholders.
constexpr Wording kHelperLostRestored{
    "与 Norvak 网络助手的连接已断开（助手被停止或重新启动），VPN 连接已断开。重新启动的助手已"
    "还原网络设置。",
    "The connection to the Norvak network helper was lost (it was stopped or restarted), and "
    "the VPN connection ended with it. The restarted helper has put the network settings "
    "back."};
constexpr Wording kHelperLostNotRestored{
    "与 Norvak 网络助手的连接已断开（助手被停止或重新启动），VPN 连接已断开，但网络设置还没有"
    "还原：路由和 DNS 可能仍是连接时的设置。请运行 “sudo systemctl start "
    "norvak-helper.socket” 启动网络助手（没有 systemd 时运行 “sudo service norvak-helper "
    "start”），助手启动时会还原网络设置。",
    "The connection to the Norvak network helper was lost (it was stopped or restarted), and "
    "the VPN connection ended with it, but the network settings have not been put back yet: "
    "the routes and DNS servers may still be those of the connection. Start the helper with "
    "\"sudo systemctl start norvak-helper.socket\" (without systemd: \"sudo service "
    "norvak-helper start\"); it puts the network settings back when it starts."};
constexpr Wording kHelperLostPartly{
    "与 Norvak 网络助手的连接已断开（助手被停止或重新启动），VPN 连接已断开。重新启动的助手未能"
    "还原全部网络设置，请检查本机的路由和 DNS 设置，或重新启动计算机。",
    "The connection to the Norvak network helper was lost (it was stopped or restarted), and "
    "the VPN connection ended with it. The restarted helper could not put all the network "
    "settings back: check this computer's routes and DNS servers, or restart the computer."};

// How often a lost helper is asked again until one answers.
constexpr std::chrono::seconds kReconnectInterval{2};
// Each reconnect hello waits at most this long, far less than kVerdictWait, so with the pause a
// silent helper is asked again roughly every seven seconds at most.
constexpr std::chrono::seconds kReconnectWait{5};

// Replaces every occurrence of name; the search resumes just past the inserted value, so a value
// containing name is not replaced again. Example: name "{user}", value "ann", text "{user}/{user}"
// becomes "ann/ann" after two finds.
void replaceAll(std::string& text, const std::string& name, const std::string& value) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

// The language the login window applies from its saved choice (savelang, the item of its
// language list), read ahead of it: the helper is asked before any window exists.
int savedLanguage(platform::Registry& registry) {
    // Any exception from the registry read falls through to the Simplified Chinese default.
    try {
        std::optional<std::string> saved = registry.readText(platform::RegistryRoot::CurrentUser,
                                                             service::kUserSettingsKey, "savelang");
        // A missing value and one parseLanguageIndex rejects both leave item empty; empty, 0 and
        // any other index end at Simplified Chinese.
        std::optional<int> item = saved ? service::parseLanguageIndex(*saved) : std::nullopt;
        if (item == 1) return settings::kLanguageEnglish;
        if (item == 2) return settings::kLanguageTraditional;
    } catch (const std::exception&) {
        // Unreadable: the login window falls back to Simplified Chinese as well.
    }
    return settings::kLanguageSimplified;
}

std::string localUserName() {
    // The reentrant lookup fills entry with strings stored in buffer; known stays null when the
    // user id has no entry.
    passwd entry{};
    passwd* known = nullptr;
    char buffer[4096];
    // The name is used only when the call returns 0 and found an entry; otherwise the numeric user
    // id is returned as text, such as "1000".
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &known) == 0 && known)
        return known->pw_name;
    return std::to_string(::getuid());
}

}  // namespace

std::string helperProblemText(const wire::Json& reply, int language, const std::string& localUser) {
    // Anything but a refusal, an empty or unknown reply included, gets the install-or-start
    // advice.
    if (wire::textOr(reply, "kind") != wire::kRefused)
        return settings::PickWording(language, kHelperUnreachable);
    const std::string reason = wire::textOr(reply, "reason");
    // A missing or unrecognised reason gets the kDenied wording.
    const Wording& wording = reason == wire::kNotInGroup           ? kNotInGroup
                             : reason == wire::kNeedsAdministrator ? kNeedsAdministrator
                             : reason == wire::kDismissed          ? kDismissed
                             : reason == wire::kTooManyConnections ? kTooManyConnections
                                                                   : kDenied;
    // The names go in after the wording is picked: a Traditional Chinese conversion must
    // not touch them.
    std::string text = settings::PickWording(language, wording);
    // Names from the reply win; an empty user falls back to localUser and an empty group to
    // "norvak".
    const std::string user = wire::textOr(reply, "user");
    const std::string group = wire::textOr(reply, "group");
    replaceAll(text, "{user}", user.empty() ? localUser : user);
    replaceAll(text, "{group}", group.empty() ? "norvak" : group);
    return text;
}

HelperLossText helperLossText(const wire::Json& reply) {
    // An accepted hello means a new helper answered: networkRestored true gives Restored, while
    // false or missing gives Partly.
    if (wire::flagOr(reply, "ok"))
        return wire::flagOr(reply, "networkRestored") ? HelperLossText::Restored
                                                      : HelperLossText::Partly;
    // Only an unreachable helper means to keep retrying; any other failed reply, a refusal for
    // example, counts as Partly because nothing was confirmed.
    return wire::textOr(reply, "kind") == platform::remote::kUnreachable
               ? HelperLossText::NotRestoredYet
               : HelperLossText::Partly;  // answered, but not this user: nothing confirmed
}

std::string helperLossWording(HelperLossText text, int language) {
    // Partly breaks out to the final return, which also covers any value outside the three
    // enumerators.
    switch (text) {
        case HelperLossText::Restored:
            return settings::PickWording(language, kHelperLostRestored);
        case HelperLossText::NotRestoredYet:
            return settings::PickWording(language, kHelperLostNotRestored);
        case HelperLossText::Partly:
            break;
    }
    return settings::PickWording(language, kHelperLostPartly);
}

HelperWatch::HelperWatch(std::shared_ptr<platform::remote::HelperChannel> channel,
                         platform::Dialogs& dialogs, const service::ClientState& state)
    : channel_(std::move(channel)), dialogs_(dialogs), state_(state) {}

HelperWatch::~HelperWatch() {
    {
        // stopping_ is set under the lock before the notify, so a reconnect thread in wait_for
        // sees it and returns instead of sleeping again.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (reconnector_.joinable()) reconnector_.join();
}

void HelperWatch::lost() {
    std::lock_guard lock(mutex_);
    // Losses after destruction has begun, or while a reconnect is still running, are ignored, so
    // at most one reconnect thread exists.
    if (stopping_ || reconnecting_) return;
    // A finished earlier thread must be joined before reconnector_ is reassigned; assigning to a
    // joinable std::thread calls std::terminate.
    if (reconnector_.joinable()) reconnector_.join();  // the last one has ended
    reconnecting_ = true;
    reconnector_ = std::thread([this] { reconnect(); });
}

// The helper that served this window died with the window's link and network changes.
// Where systemd keeps the socket, connecting again starts a new helper, which undoes them
// from its journal before it answers; without one, the user is told how to start it, and
// it is asked again until it answers.
void HelperWatch::reconnect() {
    // Records that NotRestoredYet was already shown, so that warning appears once while the
    // retries go on quietly.
    bool toldNotYet = false;
    while (true) {
        const wire::Json reply =
            channel_->call({{"op", "hello"}, {"version", wire::kProtocolVersion}}, kReconnectWait);
        const HelperLossText text = helperLossText(reply);
        // Restored and Partly are always told and end the loop; NotRestoredYet is told only on the
        // first attempt.
        if (text != HelperLossText::NotRestoredYet || !toldNotYet) tell(text);
        if (text != HelperLossText::NotRestoredYet) break;
        toldNotYet = true;
        std::unique_lock lock(mutex_);
        // Pauses between attempts unless the destructor wakes it; on stopping it returns at once
        // and leaves reconnecting_ set, so lost() starts nothing more.
        if (wake_.wait_for(lock, kReconnectInterval, [this] { return stopping_; })) return;
    }
    // Cleared under the lock so that a later lost() can start a fresh reconnect.
    std::lock_guard lock(mutex_);
    reconnecting_ = false;
}

void HelperWatch::tell(HelperLossText text) {
    // Indexed by the enum's numeric value, so these lines must keep the order Restored,
    // NotRestoredYet, Partly.
    static constexpr const char* kLogLines[] = {
        "the restarted helper put the network back",
        "the network changes are not undone yet: no helper answers",
        "the restarted helper could not put the whole network back"};
    std::clog << "norvak: lost the network helper; " << kLogLines[static_cast<int>(text)]
              << std::endl;
    // Shown by the user-interface thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&dialogs = dialogs_, &state = state_, text] {
            // The language is read when the queued call runs on the user-interface thread, so it
            // follows the interface choice current at that moment.
            const int language = state.UiLanguage;
            dialogs.warning(settings::applicationTitle(language),
                            helperLossWording(text, language));
        },
        Qt::QueuedConnection);
}

std::unique_ptr<HelperWatch> watchHelper(platform::Platform& ports,
                                         const service::ClientState& state) {
    // Without a helper channel the privileged ports are this process's own; without dialogs there
    // is nothing to warn with. Both cases return no watch.
    if (!ports.helper || !ports.dialogs) return nullptr;
    platform::Dialogs& dialogs = *ports.dialogs;
    // This first hello may block the calling thread for up to five minutes while polkit asks for a
    // password.
    const wire::Json reply =
        ports.helper->call({{"op", "hello"}, {"version", wire::kProtocolVersion}}, kVerdictWait);
    // A refused or unreachable helper only causes a warning; the watch is still created and
    // returned.
    if (!wire::flagOr(reply, "ok")) {
        // No window has applied a language yet, so the login window's saved choice is read
        // directly.
        const int language =
            ports.registry ? savedLanguage(*ports.registry) : settings::kLanguageSimplified;
        dialogs.warning(settings::applicationTitle(language),
                        helperProblemText(reply, language, localUserName()));
    }
    auto watch = std::make_unique<HelperWatch>(ports.helper, dialogs, state);
    // Noticed on whatever thread made the call that found the connection broken.
    ports.helper->setLostHandler([watch = watch.get()] { watch->lost(); });
    return watch;
}

}  // namespace norvak::app
