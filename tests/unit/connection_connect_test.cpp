/*
 * Drives the connection controller's connect path through a test harness with recorded dialogs,
 * fake HTTP, registry, dial-up stack and view, and checks what each click leaves behind.
 * ConnectTest gives each test a harness with both connect keys set, plus helpers to install a
 * one-line list, write the ProhibitIpSec flag, search shown dialogs and read the dial entry. The
 * table test runs ConnectCase rows through one clicking test. Tests that loop over cases build a
 * fresh harness per case, so dialogs, entries and counts from one case cannot satisfy the next.
 * Each test first sets lines, options and scripted replies, then calls a click handler, then
 * inspects the harness.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "connection/connect_rules.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "devbackend/scramble/scrambler.h"
#include "service/form_post.h"
#include "support/connection_harness.h"
#include "util/base64.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;
using platform::RegistryRoot;
using Kind = platform::RecordingDialogs::Kind;

namespace {

std::string lineValue(const std::string& address, const std::string& type, const std::string& codes,
                      const std::string& modekey = "") {
    return devbackend::scrambleLineAddress(address) + ",90%," + type + "," + codes + "," + modekey;
}

// Base64 applied twice; the table's ipcheck replies carry account names in this form, and the
// expected user name is the plain text before encoding.
std::string twiceEncoded(const std::string& name) {
    return util::Base64Encode(util::Base64Encode(name));
}

// Fixture holding one harness per test; its helpers read the harness state that the controller
// left after a click.
class ConnectTest : public testing::Test {
  protected:
    // The ipcheck body's check code comes from both keys, as the table test checks with
    // checkCodeFor("keyA", "keyB"), so they are set before any click.
    void SetUp() override {
        h.client.connectKeyA = "keyA";
        h.client.connectKeyB = "keyB";
    }
    // A list with the one line `HK-01` of the area `Asia`.
    void useLine(const std::string& type, const std::string& codes) {
        h.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", type, codes) + "\n");
    }
    // Writes the flag that the first-use setup reads; the table writes 0 before each row and
    // expects 1 afterwards only on first-use rows.
    void setProhibitIpSec(std::uint32_t value) {
        h.registry.writeFlag(RegistryRoot::LocalMachine, L2tpSetup::kParametersKey, "ProhibitIpSec",
                             value);
    }
    // True when any recorded dialog matches both the kind and the exact text; the order and number
    // of dialogs are ignored.
    bool shown(Kind kind, const std::string& text) const {
        for (const auto& box : h.dialogs.shown)
            if (box.kind == kind && box.text == text) return true;
        return false;
    }
    // Both lookups use the entry name recorded in the controller's state, so they follow whatever
    // name the last connect stored.
    std::optional<platform::DialEntry> entry() { return h.dialUp.entry(h.state().entryName); }
    std::optional<platform::DialCredentials> credentials() {
        auto found = h.dialUp.credentials(h.state().entryName);
        // Copies the found credentials out, or yields an empty optional when the stack holds none
        // under that name.
        return found ? *found : std::optional<platform::DialCredentials>{};
    }
    // The state of a running connect: connect button, address field and vt1 disabled and
    // disconnect enabled; all four must hold.
    bool locked() const {
        return !h.view.enabled(Control::btn_conn) && h.view.enabled(Control::btn_disconn) &&
               !h.view.enabled(Control::IPAddrTxt) && !h.view.enabled(Control::vt1);
    }

    test::ConnectionHarness h;
};

// One row: the line's type and codes, the view's PPTP choice, the scripted ipcheck reply, and the
// entry, account and flags that the dial must end with.
struct ConnectCase {
    std::string name;
    std::string type;
    std::string codes;  // protocol|kind
    bool pptp;
    std::optional<std::string> reply;  // ipcheck reply; nullopt: no ipcheck expected
    int strategy;                      // 2 mode one, 3 mode two
    int encryption;                    // 2 strong, 3 optional
    bool firstUse;
    std::string user, password;
    // Expected state flag: 1 on rows that dial with the demo password, 0 on the issued row, whose
    // password comes from the reply.
    int ownPasswordDial;
};

class ConnectTable : public ConnectTest, public testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectTable, DialsTheLineWithItsModeAndAccount) {
    const ConnectCase& c = GetParam();
    useLine(c.type, c.codes);
    h.view.pptp = c.pptp;
    setProhibitIpSec(0);
    // Only rows with a reply script the ipcheck page; the other rows then assert that no post was
    // made at all.
    if (c.reply) h.fakeHttp.script["ipchecknorvak02.php"] = {*c.reply};

    h.c().btn_connClick();

    // The post count pins whether the line makes the controller ask the backend: exactly one post
    // when a reply was scripted, none otherwise.
    auto ipchecks = h.fakeHttp.postsTo("/sysadmin/useradmin/ipchecknorvak02.php");
    ASSERT_EQ(ipchecks.size(), c.reply ? 1u : 0u);
    if (c.reply) {
        // The request goes to the local address on port 8006, with server, account, password and
        // check code form-encoded in this order.
        EXPECT_EQ(ipchecks[0].url, "http://127.0.0.1:8006/sysadmin/useradmin/ipchecknorvak02.php");
        EXPECT_EQ(ipchecks[0].body,
                  service::encodeFormBody({{"serverip", "10.1.0.1"},
                                           {"username", "demo"},
                                           {"Upassword", "demo123"},
                                           {"checkcode", checkCodeFor("keyA", "keyB")}}));
    }
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->localPhoneNumber, "10.1.0.1");
    EXPECT_EQ(entry()->vpnStrategy, c.strategy);
    // The device follows the strategy: 2 gives the PPTP miniport name, any other value the L2TP
    // one.
    EXPECT_EQ(entry()->deviceName, c.strategy == 2 ? "WAN 微型端口 (PPTP)" : "WAN 微型端口 (L2TP)");
    EXPECT_EQ(entry()->encryptionType, c.encryption);
    // PAP is required exactly when the encryption is 3, the optional setting in the row's
    // notation.
    EXPECT_EQ(entry()->requirePap, c.encryption == 3);
    EXPECT_EQ(credentials()->userName, c.user);
    EXPECT_EQ(credentials()->password, c.password);
    EXPECT_EQ(h.state().ownPasswordDial, c.ownPasswordDial);
    EXPECT_EQ(h.state().serverAddress, "10.1.0.1");
    // A first-use row must both show the first-use message and leave ProhibitIpSec at 1; every
    // other row leaves the 0 written above.
    EXPECT_EQ(shown(Kind::message, settings::PickWording(1, texts::kFirstUseMessage)), c.firstUse);
    EXPECT_EQ(
        h.registry.readFlag(RegistryRoot::LocalMachine, L2tpSetup::kParametersKey, "ProhibitIpSec"),
        c.firstUse ? 1u : 0u);
    // One dial, both polling timers running and the controls locked: the click returns with the
    // dial still in progress.
    EXPECT_EQ(h.dialUp.dialCount(), 1);
    EXPECT_TRUE(h.c().timers().dialupstatus.isActive());
    EXPECT_TRUE(h.c().timers().dialupcheck.isActive());
    EXPECT_TRUE(locked());
    // the first use's text follows the connecting text
    EXPECT_EQ(h.view.status(),
              c.firstUse ? settings::PickWording(1, texts::kFirstUseStatus) : "正在建立连接");
    // The first panel keeps the connecting text even where the status line has moved on to the
    // first-use text.
    EXPECT_EQ(h.view.panels[0], "正在建立连接");
    EXPECT_EQ(h.view.text(Label::linelabel), "连接线路：HK-01");
}

// Build constants used as ipcheck replies: the token alone; kSepB joins an encoded name to a
// scrambled password; kSepC follows "ok" and precedes an encoded name.
const std::string kTokenA(build::kConnectTokenA);
const std::string kSepB(build::kConnectSeparatorB);
const std::string kSepC(build::kConnectSeparatorC);

// The rows trace how the codes pick the account. Code 1 dials the plain demo account. Codes 2 to 4
// prefix it with a fixed name ending in the type as two digits and a backslash (type 3 gives 03,
// type 7 gives 07). A reply can replace the name alone (named) or both name and password (issued).
INSTANTIATE_TEST_SUITE_P(
    Lines, ConnectTable,
    testing::Values(
        ConnectCase{"own_mode_one", "1", "1|0", true, {}, 2, 2, false, "demo", "demo123", 1},
        ConnectCase{"own_mode_two", "1", "1|0", false, {}, 3, 3, true, "demo", "demo123", 1},
        ConnectCase{"prefixed_code2",
                    "3",
                    "2|0",
                    false,
                    {},
                    2,
                    2,
                    false,
                    "corvenlex03\\demo",
                    "demo123",
                    1},
        ConnectCase{
            "prefixed_code3", "7", "3|0", true, {}, 3, 3, true, "corvenlex07\\demo", "demo123", 1},
        ConnectCase{"prefixed_no_code",
                    "5",
                    "4|0",
                    true,
                    {},
                    3,
                    3,
                    false,
                    "corvenlex05\\demo",
                    "demo123",
                    1},
        ConnectCase{"token_a", "2", "1|0", true, kTokenA, 2, 2, false, "demo", "demo123", 1},
        ConnectCase{"issued", "8", "1|0", true,
                    twiceEncoded("nvk2-demo") + kSepB + devbackend::scrambleDialPassword("pw-42"),
                    2, 2, false, "nvk2-demo", "pw-42", 0},
        ConnectCase{"named", "9", "2|0", true, "ok" + kSepC + twiceEncoded("nvkc-demo"), 2, 2,
                    false, "nvkc-demo", "demo123", 1}),
    [](const auto& info) { return info.param.name; });

// No reply or an empty reply reads as a poor network with no box. Malformed replies, including the
// token with a trailing newline, show the query failure. A well-formed reply whose name contains a
// newline or whose password contains a NUL shows the entry failure instead.
TEST_F(ConnectTest, IpCheckFailuresStopBeforeTheDial) {
    struct Case {
        std::optional<std::string> reply;
        std::string status;       // status line afterwards
        bool queryFailedMessage;  // the query failure box
        bool entryFailureMessage;
    };
    // A fresh harness per case keeps boxes, dial entries and counts from one reply out of the next
    // case's checks.
    const Case cases[] = {
        {std::nullopt, settings::PickWording(1, texts::kNetworkPoor), false, false},
        {std::string(), settings::PickWording(1, texts::kNetworkPoor), false, false},
        {kSepB + "cGFzcw==", "连接已经断开", true, false},
        {kSepC + twiceEncoded("x"), "连接已经断开", true, false},
        {"garbage", "连接已经断开", true, false},
        {kTokenA + "\n", "连接已经断开", true, false},
        // a name the dial-up stack refuses to store
        {twiceEncoded("bad\nname") + kSepB + devbackend::scrambleDialPassword("pw"), "连接已经断开",
         false, true},
        {twiceEncoded("name") + kSepB + devbackend::scrambleDialPassword(std::string("p\0w", 3)),
         "连接已经断开", false, true},
    };
    for (const auto& c : cases) {
        test::ConnectionHarness fresh;
        fresh.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "2", "1|0") + "\n");
        fresh.fakeHttp.script["ipchecknorvak02.php"] = {c.reply};
        fresh.c().btn_connClick();
        // Labels failures with the reply, or with <failed> where the request itself returned
        // nothing.
        SCOPED_TRACE(c.reply.value_or("<failed>"));
        EXPECT_EQ(fresh.dialUp.dialCount(), 0);
        EXPECT_EQ(fresh.view.status(), c.status);
        bool query = false, entryFailure = false;
        for (const auto& box : fresh.dialogs.shown) {
            query |= box.text == settings::PickWording(1, texts::kQueryFailed);
            entryFailure |= box.text == entryFailureMessage(1);
        }
        EXPECT_EQ(query, c.queryFailedMessage);
        EXPECT_EQ(entryFailure, c.entryFailureMessage);
        // the disconnect procedure gave the controls back
        EXPECT_TRUE(fresh.view.enabled(Control::btn_conn));
        EXPECT_FALSE(fresh.view.enabled(Control::btn_disconn));
        EXPECT_TRUE(fresh.dialUp.entryNames().empty());
    }
}

// The ipcheck request waits with the window live and the disconnect button enabled: a
// disconnect during that wait ends the connect, even when the backend then answers.
TEST_F(ConnectTest, DisconnectDuringTheIpCheckWaitEndsTheConnect) {
    // Replaces HTTP so that the disconnect click runs inside postForm, and then still answers with
    // the token that lets a dial go ahead in the table.
    struct DisconnectingHttp : platform::HttpClient {
        connection::ConnectionController* controller = nullptr;
        std::optional<std::string> get(const std::string&, const platform::HttpOptions&) override {
            return std::nullopt;
        }
        std::optional<std::string> postForm(const std::string&, const std::string&,
                                            const platform::HttpOptions&) override {
            // The nested click runs before the reply reaches the controller, so the connect must
            // notice the disconnect after the wait returns.
            controller->btn_disconnClick();  // the click handled inside the wait
            return kTokenA;
        }
    } http;
    test::ConnectionHarness fresh(&http);
    // The controller exists only once the harness is built, so the pointer is set after
    // construction and before the click.
    http.controller = &fresh.c();
    fresh.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "2", "1|0") + "\n");
    fresh.c().btn_connClick();
    EXPECT_EQ(fresh.dialUp.dialCount(), 0);
    EXPECT_TRUE(fresh.view.enabled(Control::btn_conn));
    EXPECT_FALSE(fresh.view.enabled(Control::btn_disconn));
    EXPECT_EQ(fresh.c().state().connected, 0);
}

// Three stops before any dial: an unknown line name, a relay whose mode key names no line, and a
// code that is not an integer. The first two leave the controls in the locked state.
TEST_F(ConnectTest, MissingLineOrRelayWithoutExitKeepsTheControlsLocked) {
    h.setLines("[Asia]\nrelay=" + lineValue("10.9.9.9", "1", "1|2", "Nowhere") + "\n");
    h.view.line = "HK-01";
    h.c().btn_connClick();
    EXPECT_TRUE(shown(Kind::message, "发生错误，请关闭程序再重新运行"));
    EXPECT_TRUE(locked());

    h.view.line = "relay";
    h.c().btn_connClick();
    EXPECT_TRUE(shown(Kind::message, settings::PickWording(1, texts::kNoRelayExit)));
    EXPECT_TRUE(locked());

    // The protocol field "x" fails integer conversion, and its conversion message is shown as the
    // box text.
    h.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "1", "x|0") + "\n");
    h.view.line = "HK-01";
    h.c().btn_connClick();
    EXPECT_TRUE(shown(Kind::message, "'x' is not a valid integer value"));
    EXPECT_EQ(h.dialUp.dialCount(), 0);
}

// Three early stops run in order on one harness: both auto options at once give a warning, a blank
// line focuses the selector, and a failed cookie cleaning stops at its status. The last two leave
// connect enabled.
TEST_F(ConnectTest, StopsEarlyOnOptionsEmptyLineOrFailedCleaning) {
    useLine("1", "1|0");
    h.options.acl = h.options.redial = true;
    h.c().btn_connClick();
    EXPECT_EQ(h.options.warnings, std::vector<std::string>{"自动换IP和自动重拨不能同时启用"});

    h.options.redial = false;
    // Whitespace alone counts as an empty line name.
    h.view.line = "  ";
    h.c().btn_connClick();
    EXPECT_EQ(h.view.lineSelectorFocused, 1);
    EXPECT_TRUE(h.view.enabled(Control::btn_conn));

    h.view.line = "HK-01";
    h.options.aclDel = true;
    h.browser.failCookies = true;
    h.c().btn_connClick();
    EXPECT_EQ(h.view.status(), "正在清理缓存和cookies");
    EXPECT_TRUE(h.view.enabled(Control::btn_conn));
    EXPECT_EQ(h.dialUp.dialCount(), 0);

    // the line change's connect does not clean
    h.c().btn_conn2Click();
    // The browser was asked once, by the earlier click; the line-change connect skips the cleaning
    // and dials.
    EXPECT_EQ(h.browser.calls, std::vector<std::string>{"cookies"});
    EXPECT_EQ(h.dialUp.dialCount(), 1);
}

// A dial refused with 623 in UI language 2 puts the stack's own text on the status line.
// Everything the connect set up is then taken back: controls, status timer, dial entry and
// connected flag.
TEST_F(ConnectTest, DialStartFailureGivesTheControlsBack) {
    useLine("1", "1|0");
    h.client.UiLanguage = 2;
    h.dialUp.scriptDial(platform::SimDialOutcome::refused(623));
    h.c().btn_connClick();
    // The stack's text in the interface language.
    EXPECT_EQ(h.view.status(),
              "Error cole:623-The phonebook entry for this connection does not exist.");
    EXPECT_TRUE(h.view.enabled(Control::btn_conn));
    EXPECT_TRUE(h.view.enabled(Control::sCheckBox1));
    EXPECT_FALSE(h.view.enabled(Control::btn_disconn));
    EXPECT_FALSE(h.c().timers().dialupstatus.isActive());
    EXPECT_TRUE(h.dialUp.entryNames().empty());
    EXPECT_EQ(h.state().connected, 0);
}

// Auto-change is armed only by btn_connClick and only from 30 seconds: 29 stays off, 30 arms it
// with an interval of 40000, and 30 through btn_conn2Click stays off.
TEST(ConnectAutoChange, IsArmedOnlyByTheButtonFromThirtySeconds) {
    struct Case {
        const char* seconds;
        bool button;
        bool armed;
    };
    for (Case c : {Case{"29", true, false}, Case{"30", true, true}, Case{"30", false, false}}) {
        test::ConnectionHarness h;
        h.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "1", "1|0") + "\n");
        h.options.acl = true;
        h.options.aclTime = c.seconds;
        // Picks the handler by the case, the only difference between the second and third cases.
        c.button ? h.c().btn_connClick() : h.c().btn_conn2Click();
        EXPECT_EQ(h.c().timers().autochangeline.isActive(), c.armed) << c.seconds << c.button;
        // The interval is checked only when armed, since an inactive timer's interval is not part
        // of the expectation.
        if (c.armed) {
            EXPECT_EQ(h.c().timers().autochangeline.interval(), 40000);
        }
    }
}

// Four registry situations on a mode-two line. An existing 1 starts nothing. A 0 terminates
// process 1044, starts 12 services beginning with AudioSrv and waits seven times, the last for
// 10000ms. A text value stops with a message. A missing key shows the unsupported message.
TEST_F(ConnectTest, FirstUseSetupAsksTheRegistry) {
    useLine("1", "3|0");
    // an existing value 1: nothing to do
    h.c().btn_connClick();
    EXPECT_TRUE(h.services.starts.empty());

    // value 0: set, told, services restarted while the window stays responsive
    setProhibitIpSec(0);
    // This click sees the 0 just written, so the setup runs on the same harness as the first
    // click.
    h.c().btn_connClick();
    EXPECT_EQ(h.services.terminated, std::vector<platform::ProcessId>{1044});
    EXPECT_EQ(h.services.starts.size(), 12u);
    EXPECT_EQ(h.services.starts.front(), "AudioSrv");
    EXPECT_EQ(h.events.waits.size(), 7u);
    EXPECT_EQ(h.events.waits.back(), 10000ms);
    EXPECT_EQ(h.view.status(), "正在进行L2TP设置，请稍等10秒左右......");

    // a value of the wrong type ends the attempt with a message, controls locked
    h.registry.writeText(RegistryRoot::LocalMachine, L2tpSetup::kParametersKey, "ProhibitIpSec",
                         "1");
    // Counted before the click, so only this attempt's dials are compared.
    int dials = h.dialUp.dialCount();
    h.c().btn_connClick();
    EXPECT_TRUE(shown(Kind::message, settings::PickWording(1, texts::kRegistryValueUnreadable)));
    EXPECT_EQ(h.dialUp.dialCount(), dials);
    EXPECT_TRUE(locked());

    // no parameters key: the mode two message, then the disconnect procedure
    test::ConnectionHarness noKey(nullptr, false);
    noKey.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "1", "3|0") + "\n");
    noKey.c().btn_connClick();
    EXPECT_EQ(noKey.dialogs.shown.at(0).text, settings::PickWording(1, texts::kL2tpUnsupported));
    EXPECT_EQ(noKey.dialUp.dialCount(), 0);
    EXPECT_TRUE(noKey.view.enabled(Control::btn_conn));
}

// Answers are consumed one per question. The first click is declined and starts nothing. The
// second writes ProhibitIPSec as 1 and shows the simplified text. The third, in UI language 3,
// shows the traditional form.
TEST_F(ConnectTest, ForcedL2tpRestartAsksAndConfirms) {
    h.dialogs.answers = {false, true, true};
    h.c().L2TPQ1Click();
    EXPECT_TRUE(h.services.starts.empty());
    h.c().L2TPQ1Click();
    EXPECT_EQ(
        h.registry.readFlag(RegistryRoot::LocalMachine, L2tpSetup::kParametersKey, "ProhibitIPSec"),
        1u);
    EXPECT_EQ(h.dialogs.shown.back().text, "强制生效OK!\r\n\r\n尝试继续连接");
    h.client.UiLanguage = 3;
    h.c().L2TPQ1Click();
    EXPECT_EQ(h.dialogs.shown.back().text, settings::ToTraditional("强制生效完成,尝试继续连接"));
    // without a host process nothing is started and nothing waited for
    EXPECT_EQ(h.services.starts.size(), 12u);
}

// With stopLocal on, the connect adds the service and line routes, removes the default route, and
// puts the line's server first in the router list.
TEST_F(ConnectTest, RoutesOfTheBlockFollowTheOption) {
    useLine("1", "1|0");
    h.options.stopLocal = true;
    h.c().btn_connClick();
    const auto& flags = h.network.routes().flags();
    EXPECT_TRUE(flags.serviceRouteAdded);
    EXPECT_TRUE(flags.defaultRouteRemoved);
    EXPECT_TRUE(flags.lineRouteAdded);
    EXPECT_EQ(h.network.routes().lists().routerlistip[0].destionation, "10.1.0.1");
}

}  // namespace

namespace {

// For both strategies, a dial-stack check that failed with 633 ends the connect after preparing
// only that strategy and before any route, DNS or dial change. The status carries the code, one
// box names the missing module, and the controls come back.
TEST_F(ConnectTest, ComputerThatCannotDialStopsBeforeAnyNetworkChange) {
    struct Case {
        bool pptp;
        int strategy;
    };
    for (Case c : {Case{true, 2}, Case{false, 3}}) {
        SCOPED_TRACE(c.strategy);
        test::ConnectionHarness fresh;
        fresh.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "1", "1|0") + "\n");
        fresh.view.pptp = c.pptp;
        fresh.options.stopLocal = true;  // the block would remove the default route
        fresh.services.dialStack =
            platform::DialStackCheck::failed(633, "the kernel lacks ppp_generic");
        fresh.services.dialStack.missingModules = {"ppp_generic"};
        // Taken after setup, so only route changes caused by the click are counted.
        const int changesBefore = fresh.routeTable.changeCount();

        fresh.c().btn_connClick();

        EXPECT_EQ(fresh.services.preparedStrategies, std::vector<int>{c.strategy});
        EXPECT_EQ(fresh.view.status(),
                  "错误代码633-此电脑无法拨号：缺少PPP内核支持或拨号程序（pppd、pptp、xl2tpd），"
                  "或端口被其他程序占用。");
        ASSERT_EQ(fresh.dialogs.shown.size(), 1u);
        EXPECT_EQ(fresh.dialogs.shown[0].text,
                  "本机无法拨号：内核缺少 ppp_generic，modprobe 无法加载");
        EXPECT_EQ(fresh.routeTable.changeCount(), changesBefore);
        EXPECT_FALSE(fresh.network.routes().flags().defaultRouteRemoved);
        EXPECT_FALSE(fresh.network.routes().flags().serviceRouteAdded);
        EXPECT_TRUE(fresh.dnsConfig.writes().empty());
        EXPECT_EQ(fresh.dialUp.dialCount(), 0);
        EXPECT_TRUE(fresh.view.enabled(Control::btn_conn));
        EXPECT_FALSE(fresh.view.enabled(Control::btn_disconn));
        EXPECT_FALSE(fresh.c().timers().dialupstatus.isActive());
    }
}

// HTTP whose every request fails with the given exception.
template <typename Failure>
class FailingHttp : public platform::HttpClient {
  public:
    // Both request kinds throw, so whichever one the controller calls first ends in the exception.
    std::optional<std::string> get(const std::string&, const platform::HttpOptions&) override {
        throw Failure();
    }
    std::optional<std::string> postForm(const std::string&, const std::string&,
                                        const platform::HttpOptions&) override {
        throw Failure();
    }
};

// Derives from no standard exception; the failure test expects this type to be caught as well.
struct OddFailure {};

}  // namespace

// The onProcess hook runs while the controller lets events through during the ipcheck wait. The
// nested clicks inside it must neither post nor dial again, so exactly one post and one dial
// result, and the running flag is cleared at the end.
TEST_F(ConnectTest, ClicksAndKeysWhileTheProcedureRunsAreIgnored) {
    useLine("2", "2|0");  // ipcheck decides; its reply lets window messages through
    h.fakeHttp.script["ipchecknorvak02.php"] = {kTokenA};
    int nested = 0;
    // Counts the hook's runs, so the test also proves that the wait really processed events at
    // least once.
    h.events.onProcess = [&] {
        ++nested;
        h.c().btn_connClick();
        h.c().btn_conn2Click();
    };
    h.c().btn_connClick();
    EXPECT_GE(nested, 1);
    EXPECT_EQ(h.fakeHttp.postsTo("ipchecknorvak02.php").size(), 1u);
    EXPECT_EQ(h.dialUp.dialCount(), 1);
    EXPECT_FALSE(h.c().connectRunning());
}

// For std::bad_alloc and for an unrelated thrown type alike, the click keeps the exception in. It
// shows the connect-failed box, returns the controls, and leaves no dial and no running connect.
TEST(ConnectFailures, AnyFailureShowsAMessageAndGivesTheControlsBack) {
    auto check = [](platform::HttpClient& http) {
        test::ConnectionHarness h(&http);
        h.setLines("[Asia]\nHK-01=" + lineValue("10.1.0.1", "2", "2|0") + "\n");
        // The line's type 2 makes the controller post the ipcheck, so the throwing HTTP is reached
        // before any dial.
        EXPECT_NO_THROW(h.c().btn_connClick());
        bool told = false;
        for (const auto& box : h.dialogs.shown)
            told = told || box.text == settings::PickWording(1, texts::kConnectFailed);
        EXPECT_TRUE(told);
        EXPECT_TRUE(h.view.enabled(Control::btn_conn));
        EXPECT_FALSE(h.view.enabled(Control::btn_disconn));
        EXPECT_EQ(h.dialUp.dialCount(), 0);
        EXPECT_FALSE(h.c().connectRunning());
    };
    FailingHttp<std::bad_alloc> outOfMemory;
    FailingHttp<OddFailure> oddType;
    check(outOfMemory);
    check(oddType);
}
