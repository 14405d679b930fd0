// The login exchange against the stand-in backend over loopback: one table over the
// outcomes, each row checking what the backend received and what the client made of it.
#include <gtest/gtest.h>

#include <functional>

#include "devbackend/server/dev_backend.h"
#include "integration/login_fixture.h"
#include "service/line_record.h"
#include "settings/languages.h"

namespace norvak::test {
namespace {

using devbackend::Role;
using devbackend::ScriptedReply;
using Dialog = platform::RecordingDialogs::Kind;
using Choice = RecordingLoginWindow::UpdateChoice;

// Request paths for the default language. The language test shows _en or _tw inserted before
// ".php" for the other languages.
constexpr const char* kNodeCheck = "/sysadmin/useradmin/netchecknorvak02.php";
constexpr const char* kUserCheck = "/sysadmin/useradmin/userchecknorvak02.php";
constexpr const char* kLineList = "/sysadmin/useradmin/vpnlistnorvak02.php";
constexpr const char* kUnreachable = "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试";

// Builds a reply with a fixed body. With no role it applies to whichever host gets the request,
// for the given number of times.
ScriptedReply reply(const char* exchange, std::string text, std::optional<Role> role = {},
                    int times = 1) {
    ScriptedReply r;
    r.exchange = exchange;
    r.text = std::move(text);
    r.role = role;
    r.times = times;
    return r;
}

// Makes one host's request for this exchange never answer, so the client's time-out on that host
// sends it on to the other one.
ScriptedReply hang(const char* exchange, Role role) {
    ScriptedReply r;
    r.exchange = exchange;
    r.kind = ScriptedReply::Kind::hang;
    r.role = role;
    return r;
}

// Formats a role and path the same way the rig's received() does, so expected and actual lists
// compare directly.
std::string at(const char* role, const char* path) {
    return std::string(role) + " " + path;
}

// Designated initializers let each row set only what differs from these defaults. The defaults
// describe a failed login that stays on the check host with the demo account's info.
struct LoginCase {
    const char* name;
    std::function<void(LoginRig&)> arrange = nullptr;
    // Expected:
    std::vector<std::string> received = {};  // "role path" in order
    bool loggedIn = false;
    std::string message = "";  // the one plain message box, "" for none
    std::string status = "";   // status line text when visible
    bool statusVisible = true;
    // Role names of the hosts expected in primaryHost and alternateHost after the attempt. They
    // are mapped to real addresses through the backend.
    const char* primary = "check";  // role of primaryHost afterwards
    const char* alternate = "fallback";
    std::string accountInfo = "有效期至2027-12-31";
    std::vector<std::string> opened = {};
    int updateWindowShown = 0;
    bool versionNotice = false;
};

// Requests of a full success on the check host: node check, user check, then line list.
const std::vector<std::string> kSuccessPath = {at("check", kNodeCheck), at("check", kUserCheck),
                                               at("check", kLineList)};

class LoginOutcomes : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginOutcomes, BackendSeesTheExchangeAndClientStateFollows) {
    const LoginCase& c = GetParam();
    LoginRig rig;
    if (c.arrange) c.arrange(rig);
    rig.attempt();

    // The comparison includes order, so a fallback that happens at the wrong step fails even when
    // the same paths appear.
    EXPECT_EQ(rig.received(), c.received);
    EXPECT_EQ(rig.state.loggedIn, c.loggedIn);
    std::vector<std::string> messages;
    for (const auto& shown : rig.dialogs.shown) {
        // Every dialog must be a plain message under the fixed caption. The list built here must
        // then equal either nothing or the row's one message.
        EXPECT_EQ(shown.kind, Dialog::message) << shown.text;
        EXPECT_EQ(shown.caption, "Norvak动态版 v2.0");
        messages.push_back(shown.text);
    }
    EXPECT_EQ(messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(rig.window.statusVisible, c.statusVisible);
    if (c.statusVisible) {
        EXPECT_EQ(rig.window.status, c.status);
    }
    EXPECT_EQ(rig.shell.opened, c.opened);
    EXPECT_EQ(rig.window.updateWindowShown, c.updateWindowShown);
    EXPECT_EQ(rig.mainWindow.versionNoticeStarted, c.versionNotice);

    // The row's role name picks the backend address; for example "fallback" must equal the
    // fallback host's address.
    EXPECT_EQ(rig.state.primaryHost,
              rig.backend.host(c.primary == std::string("check") ? Role::check : Role::fallback));
    EXPECT_EQ(rig.state.alternateHost,
              rig.backend.host(c.alternate == std::string("check") ? Role::check : Role::fallback));
    if (c.loggedIn) {
        EXPECT_TRUE(rig.window.closed);
        EXPECT_TRUE(rig.window.noticeDestroyed);
        EXPECT_EQ(rig.state.userName, "demo");
        EXPECT_EQ(rig.state.password, "demo123");
        EXPECT_EQ(rig.state.accountInfo, c.accountInfo);
        // The register URL is built from primaryHost, so it follows a switch to the fallback host.
        EXPECT_EQ(rig.state.registerUrl, "http://" + rig.state.primaryHost +
                                             "/sysadmin/useradmin/user_self_new_savenorvak02.php");
        EXPECT_EQ(rig.mainWindow.userlabel, "用户名：demo  " + c.accountInfo);
        EXPECT_EQ(rig.mainWindow.statuslabel, "未连接");
        EXPECT_EQ(rig.mainWindow.localiplabel, "本地IP为：127.0.0.1");
        EXPECT_TRUE(rig.mainWindow.routeTypeSelected);
        ASSERT_EQ(rig.state.lineList.areas().size(), 2u);
        EXPECT_EQ(rig.state.lineList.areas()[0].name, "香港");
        const auto& entry = rig.state.lineList.areas()[0].entries.at(0);
        // The first line of the first area is parsed back from its name and value. Its address
        // must come out descrambled, as in the test data.
        service::ps line = service::ParseLineValue(entry.name, entry.value);
        EXPECT_EQ(line.ip(), "127.0.1.1");  // scrambled by the backend, descrambled here
        EXPECT_EQ(line.onlinerate(), "98%");
        EXPECT_EQ(rig.state.publicIp, "127.0.0.1");
        EXPECT_EQ(rig.state.serviceIp, "10.0.0.9");
        EXPECT_EQ(rig.state.statusReportInterval, "218000");
    } else {
        EXPECT_TRUE(rig.state.userName.empty());
        EXPECT_TRUE(rig.state.accountInfo.empty());
        EXPECT_TRUE(rig.state.registerUrl.empty());
    }
}

// Announces an update to the given version and level, with a download page. The client's own
// version comes from the node data as 2.0.
void announce(LoginRig& rig, const char* version, const char* level) {
    ASSERT_TRUE(rig.control->announceUpdate({version, level, "http://127.0.0.1:9/new.html"}));
}

constexpr const char* kConnecting = "请稍候，正在向主节点获取连接信息......";
constexpr const char* kUpdateText = "已经新版本，旧版本可能无法使用，建议您下载最新版本";
// A rejected login stops after the user check, so no line list is ever requested.
const std::vector<std::string> kRejectedPath = {at("check", kNodeCheck), at("check", kUserCheck)};

INSTANTIATE_TEST_SUITE_P(
    Table, LoginOutcomes,
    ::testing::Values(
        LoginCase{
            .name = "success", .received = kSuccessPath, .loggedIn = true, .status = kConnecting},
        LoginCase{.name = "wrong_password",
                  .arrange = [](LoginRig& r) { r.window.password = "nope"; },
                  .received = kRejectedPath,
                  .message = "用户名或密码错误",
                  .status = "用户名或密码错误"},
        LoginCase{
            .name = "expired",
            .arrange = [](LoginRig& r) { r.window.user = "expired", r.window.password = "x1"; },
            .received = kRejectedPath,
            .message = "此帐户已过期，请及时充值后才能使用此功能",
            .status = "此帐户已过期，请及时充值后才能使用此功能"},
        LoginCase{.name = "used_up",
                  .arrange = [](LoginRig& r) { r.window.user = "trial", r.window.password = "x2"; },
                  .received = kRejectedPath,
                  .message = "此帐户免费测试时间已经用完，请注册正式帐户",
                  .status = "此帐户免费测试时间已经用完，请注册正式帐户"},
        // An empty body is an answer: no fallback to the alternate host.
        LoginCase{
            .name = "empty_reply",
            .arrange = [](LoginRig& r) { ASSERT_TRUE(r.control->script(reply("usercheck", ""))); },
            .received = kRejectedPath,
            .message = kUnreachable,
            .statusVisible = false},
        LoginCase{
            .name = "error_with_trailing_blank_is_success",
            .arrange =
                [](LoginRig& r) { ASSERT_TRUE(r.control->script(reply("usercheck", "error "))); },
            .received = kSuccessPath,
            .loggedIn = true,
            .status = kConnecting,
            .accountInfo = "error "},
        LoginCase{
            .name = "node_check_host_down_uses_fallback",
            .arrange = [](LoginRig& r) { ASSERT_TRUE(r.control->setHostDown(Role::check, true)); },
            .received = {at("fallback", kNodeCheck), at("fallback", kUserCheck),
                         at("fallback", kLineList)},
            .loggedIn = true,
            .status = kConnecting,
            .primary = "fallback",
            .alternate = "check"},
        LoginCase{
            .name = "user_check_times_out_on_primary",
            .arrange =
                [](LoginRig& r) { ASSERT_TRUE(r.control->script(hang("usercheck", Role::check))); },
            .received = {at("check", kNodeCheck), at("check", kUserCheck),
                         at("fallback", kUserCheck), at("fallback", kLineList)},
            .loggedIn = true,
            .status = kConnecting,
            .primary = "fallback",
            .alternate = "fallback"},
        LoginCase{.name = "mandatory_update_ends_without_user_check",
                  .arrange = [](LoginRig& r) { announce(r, "2.1", "3"); },
                  .received = {at("check", kNodeCheck)},
                  .status = kConnecting,
                  .opened = {"http://127.0.0.1:9/new.html"},
                  .versionNotice = true},
        LoginCase{.name = "update_download_chosen_ends",
                  .arrange =
                      [](LoginRig& r) {
                          // Level 1 shows the update window without forcing anything. Here the
                          // download choice makes the window report "2", and the login ends after
                          // the node check.
                          announce(r, "2.1", "1");
                          r.window.updateChoice = Choice::download;
                      },
                  .received = {at("check", kNodeCheck)},
                  .status = kUpdateText,
                  .updateWindowShown = 1,
                  .versionNotice = true},
        LoginCase{.name = "update_later_goes_on",
                  .arrange = [](LoginRig& r) { announce(r, "2.1", "1"); },
                  .received = kSuccessPath,
                  .loggedIn = true,
                  .status = kUpdateText,
                  .updateWindowShown = 1,
                  .versionNotice = true},
        LoginCase{.name = "version_2_2_no_prompt",
                  .arrange = [](LoginRig& r) { announce(r, "2.2", "3"); },
                  .received = kSuccessPath,
                  .loggedIn = true,
                  .status = kConnecting},
        LoginCase{.name = "version_2_10_no_prompt",
                  .arrange = [](LoginRig& r) { announce(r, "2.10", "3"); },
                  .received = kSuccessPath,
                  .loggedIn = true,
                  .status = kConnecting}),
    [](const auto& info) { return std::string(info.param.name); });

// Language 2 must give the _en paths and English labels, and language 3 the _tw paths and the
// traditional forms of the default labels.
TEST(LoginExchange, SendsTrimmedEncodedFieldsWithTheLanguageVariant) {
    struct Row {
        int uiLanguage;
        const char* suffix;
        std::string userLabel;
        std::string localIpLabel;
    };
    for (const Row& row : {Row{2, "_en", "UserName：bob  bob-info", "Local IP：127.0.0.1"},
                           Row{3, "_tw", settings::ToTraditional("用户名：") + "bob  bob-info",
                               settings::ToTraditional("本地IP为：") + "127.0.0.1"}}) {
        SCOPED_TRACE(row.suffix);
        LoginRig rig;
        rig.state.UiLanguage = row.uiLanguage;
        rig.window.user = " bob ";
        // The password has a tab in front and a space behind. The expected body shows both removed
        // before encoding, with '&', ' ' and '+' percent-encoded and the non-ASCII character sent
        // as its UTF-8 bytes.
        rig.window.password = "\tp&ss word+中 ";
        rig.attempt();
        ASSERT_TRUE(rig.state.loggedIn);

        // Exactly three requests, in order: node check, user check, line list.
        auto requests = rig.control->requests().value();
        ASSERT_EQ(requests.size(), 3u);
        // The node check carries its own fixed user agent, unlike the browser-style one the user
        // check sends.
        EXPECT_EQ(requests[0].userAgent, "wxiwklc_ewbcy");
        const auto& check = requests[1];
        EXPECT_EQ(check.path,
                  std::string("/sysadmin/useradmin/userchecknorvak02") + row.suffix + ".php");
        EXPECT_EQ(check.body, "UserID=bob&Upassword=p%26ss%20word%2B%E4%B8%AD");
        EXPECT_EQ(check.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_EQ(check.contentType, "application/x-www-form-urlencoded");
        const auto& list = requests[2];
        EXPECT_EQ(list.path,
                  std::string("/sysadmin/useradmin/vpnlistnorvak02") + row.suffix + ".php");
        // The line list query carries the view key and the trimmed user, joined by a double
        // ampersand as the client builds it.
        EXPECT_EQ(list.query, "viewstr=" + rig.state.viewKey + "&&viewuser=bob");
        // The view key the client stores must match the backend's own derivation from the trimmed
        // user and password.
        EXPECT_EQ(rig.state.viewKey, devbackend::viewKeyFor("bob", "p&ss word+中"));

        EXPECT_EQ(rig.state.userName, "bob");
        EXPECT_EQ(rig.mainWindow.userlabel, row.userLabel);
        EXPECT_EQ(rig.mainWindow.localiplabel, row.localIpLabel);
        EXPECT_EQ(rig.state.lineList.areas().size(), 2u);
    }
}

// An empty user or password gives one warning and focuses that field, and nothing is sent to the
// backend.
TEST(LoginExchange, EmptyFieldsWarnBeforeAnyRequest) {
    struct Row {
        const char* user;
        const char* password;
        const char* warning;
        const char* focus;
    };
    for (const Row& row :
         {Row{"", "x", "账号不能为空", "edt_user"}, Row{"demo", "", "密码必须输入", "edt_pass"}}) {
        LoginRig rig;
        rig.window.user = row.user;
        rig.window.password = row.password;
        rig.attempt();
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].kind, Dialog::warning);
        EXPECT_EQ(rig.dialogs.shown[0].text, row.warning);
        EXPECT_EQ(rig.window.focused, row.focus);
        EXPECT_TRUE(rig.received().empty());
    }
}

// A rejected attempt leaves nothing behind. The view key after the second attempt is derived from
// the second password alone.
TEST(LoginExchange, SecondAttemptAfterRejectionDerivesFromTheSecondInput) {
    LoginRig rig;
    rig.window.password = "wrong";
    rig.attempt();
    ASSERT_FALSE(rig.state.loggedIn);
    rig.window.password = "demo123";
    rig.attempt();
    ASSERT_TRUE(rig.state.loggedIn);
    EXPECT_EQ(rig.state.viewKey, devbackend::viewKeyFor("demo", "demo123"));
}

// Each tick shows one balloon and returns true while more are due. The third tick shows nothing
// and returns false, ending the notice.
TEST(LoginExchange, VersionNoticeShowsTwoBalloonsThenStops) {
    service::ClientState state;
    state.updateVersion = "2.1";
    platform::RecordingDialogs dialogs;
    EXPECT_TRUE(service::versionNoticeTick(state, dialogs));
    EXPECT_TRUE(service::versionNoticeTick(state, dialogs));
    EXPECT_FALSE(service::versionNoticeTick(state, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, Dialog::balloon);
    EXPECT_EQ(dialogs.shown[0].caption, "更新提示");
    // Each balloon is shown for ten seconds.
    EXPECT_EQ(dialogs.lastBalloonDuration, std::chrono::seconds(10));
}

}  // namespace
}  // namespace norvak::test
