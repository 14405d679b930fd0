/*
 * Checks the status reports sent while a link made with backend-issued credentials is up, and the
 * stop report sent when it is disconnected. statuscheck1, a 4000 ms timer, sends the first report
 * and then starts statuscheck2 at 16000 ms for a second one. statuscheck repeats at the backend's
 * interval, or 218000 ms if that interval is not a number. A reply that is one of the build's
 * verdict tokens disconnects the link, sends the stop report and shows a message in the user's
 * language. An own-account link, a dropped link and a pending dial send no stop report.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "devbackend/scramble/scrambler.h"
#include "service/form_post.h"
#include "support/connection_harness.h"
#include "util/base64.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;
using Kind = platform::RecordingDialogs::Kind;

namespace {

// Reports and stop reports are told apart by these paths.
const char* kStatusPath = "/sysadmin/useradmin/statuschecknorvak02.php";
const char* kStopPath = "/sysadmin/useradmin/stopchecknorvak02.php";

// A line of type "2" whose dial credentials the backend issues (reports on), or of type
// "1" (the subscriber's own account: no reports).
class ReportTest : public testing::Test {
  protected:
    // type fills the line's type field: "2" for issued credentials, "1" for the subscriber's own
    // account.
    void connect(const std::string& type = "2") {
        h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") + ",90%," + type +
                   ",1|0,\n");
        // The reply is built from the user name encoded twice, the build's separator and the
        // scrambled password; the reports then carry the username demo.
        h.fakeHttp.script["ipchecknorvak02.php"] = {
            util::Base64Encode(util::Base64Encode("nvk2-demo")) +
            std::string(build::kConnectSeparatorB) + devbackend::scrambleDialPassword("pw")};
        h.c().btn_connClick();
        h.advance(2000ms);  // the default outcome connects after 2 s
        h.c().dialupstatusTimer();
        ASSERT_EQ(h.state().connected, 1);
    }
    // nullopt stands for a backend that cannot be reached; an empty string is an answer, although
    // empty.
    void replyToReports(std::optional<std::string> reply) {
        h.fakeHttp.script["statuschecknorvak02.php"] = {std::move(reply)};
    }
    std::size_t reports() const { return h.fakeHttp.postsTo(kStatusPath).size(); }
    std::size_t stops() const { return h.fakeHttp.postsTo(kStopPath).size(); }

    test::ConnectionHarness h;
};

TEST_F(ReportTest, FirstSecondAndPeriodicReports) {
    connect();
    EXPECT_EQ(h.state().ownPasswordDial, 0);
    EXPECT_TRUE(h.c().timers().statuscheck1.isActive());
    EXPECT_EQ(h.c().timers().statuscheck1.interval(), 4000);
    EXPECT_TRUE(h.c().timers().statuscheck.isActive());
    EXPECT_EQ(h.c().timers().statuscheck.interval(), 60000);  // the backend's interval
    EXPECT_FALSE(h.c().timers().statuscheck2.isActive());

    h.dialUp.addTraffic(h.state().connectionHandle, 1234, 56789);
    // 3.9 s since the dial start is sent as onlinetime 3: whole seconds, with the fraction
    // dropped.
    h.advance(1900ms);  // 3.9 s after the dial start
    h.c().statuscheck1Timer();
    ASSERT_EQ(reports(), 1u);
    EXPECT_EQ(h.fakeHttp.posts.back().body,
              service::encodeFormBody({{"serverip", "10.1.0.1"},
                                       {"userpeerip", "203.0.113.7"},
                                       {"clientip", "10.8.0.6"},
                                       {"uniqueid", h.state().connectionId},
                                       {"username", "demo"},
                                       {"xmitdata", "1234"},
                                       {"recvdata", "56789"},
                                       {"onlinetime", "3"}}));
    // A first report that gets an answer stops statuscheck1 and starts statuscheck2.
    EXPECT_FALSE(h.c().timers().statuscheck1.isActive());
    EXPECT_TRUE(h.c().timers().statuscheck2.isActive());
    EXPECT_EQ(h.c().timers().statuscheck2.interval(), 16000);

    // statuscheck2 reports once and stops, and each periodic tick reports, which makes four
    // reports in all.
    h.c().statuscheck2Timer();
    EXPECT_FALSE(h.c().timers().statuscheck2.isActive());
    h.c().statuscheckTimer();
    h.c().statuscheckTimer();
    EXPECT_EQ(reports(), 4u);
    EXPECT_TRUE(h.c().timers().statuscheck.isActive());
    EXPECT_EQ(h.state().connected, 1);
}

TEST_F(ReportTest, UnreachableBackendRetriesTheFirstReport) {
    connect();
    replyToReports(std::nullopt);
    h.c().statuscheck1Timer();
    // Two unanswered first reports leave statuscheck1 running and statuscheck2 not started.
    h.c().statuscheck1Timer();
    EXPECT_TRUE(h.c().timers().statuscheck1.isActive());
    EXPECT_FALSE(h.c().timers().statuscheck2.isActive());
    replyToReports("");  // an answer, although empty
    h.c().statuscheck1Timer();
    EXPECT_FALSE(h.c().timers().statuscheck1.isActive());
    replyToReports(std::nullopt);
    h.c().statuscheck2Timer();
    EXPECT_TRUE(h.c().timers().statuscheck2.isActive());
    // Three posts from statuscheck1 and one from statuscheck2, counting those that got no answer.
    EXPECT_EQ(reports(), 4u);
    EXPECT_EQ(h.state().connected, 1);
}

// A verdict token, the UI language and the message expected for that pair.
struct VerdictCase {
    std::string_view token;
    int language;
    std::string message;
};

class VerdictTest : public ReportTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, DisconnectsThenTells) {
    const VerdictCase& c = GetParam();
    h.client.UiLanguage = c.language;
    connect();
    replyToReports(std::string(c.token));
    const auto handle = h.state().connectionHandle;
    // The periodic report gets the verdict: the link is hung up and the stop report is sent before
    // the status and the message appear.
    h.c().statuscheckTimer();
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_EQ(h.dialUp.hungUp().back(), handle);
    EXPECT_EQ(stops(), 1u);  // the disconnect reported first
    EXPECT_EQ(h.view.status(), settings::PickWording(c.language, texts::kVerdictStatus));
    ASSERT_FALSE(h.dialogs.shown.empty());
    EXPECT_EQ(h.dialogs.shown.back().kind, Kind::message);
    EXPECT_EQ(h.dialogs.shown.back().text, c.message);
    EXPECT_FALSE(h.c().timers().statuscheck.isActive());
}

// Each token is tried in languages 1, 2 and 3. The language 3 text is a simplified text passed
// through ToTraditional.
INSTANTIATE_TEST_SUITE_P(
    Tokens, VerdictTest,
    testing::Values(
        VerdictCase{build::kStatusTokenA, 1,
                    "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"},
        VerdictCase{build::kStatusTokenA, 2,
                    "Your account has been beyond the online computer connection number, "
                    "please check the previous connection is disconnected"},
        VerdictCase{
            build::kStatusTokenA, 3,
            settings::ToTraditional("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开")},
        VerdictCase{build::kStatusTokenB, 1, "您的帐户已经已过期，请充值后再试"},
        VerdictCase{build::kStatusTokenB, 2,
                    "This account has expired, please recharge in time to use"},
        VerdictCase{build::kStatusTokenB, 3,
                    settings::ToTraditional("您的帐户已过期，请充值后再试")},
        VerdictCase{build::kStatusTokenC, 1, "您的帐户使用时间已用过，请充值后再试"},
        VerdictCase{build::kStatusTokenC, 2,
                    "This account use time have used, please recharge in time to use"},
        VerdictCase{build::kStatusTokenC, 3,
                    settings::ToTraditional("您的帐户使用时间已用完，请充值后再试")}));

TEST_F(ReportTest, OwnAccountIsNeverReported) {
    // Type "1" starts neither report timer, and disconnecting sends no stop report.
    connect("1");
    EXPECT_EQ(h.state().ownPasswordDial, 1);
    EXPECT_FALSE(h.c().timers().statuscheck1.isActive());
    EXPECT_FALSE(h.c().timers().statuscheck.isActive());
    h.c().btn_disconnClick();
    EXPECT_EQ(reports(), 0u);
    EXPECT_EQ(stops(), 0u);
}

TEST_F(ReportTest, StopReportOnlyForAConnectedIssuedLink) {
    connect();
    h.dialUp.addTraffic(h.state().connectionHandle, 4000, 9000);
    // 59.9 s since the dial start is sent as onlinetime 59.
    h.advance(57900ms);  // 59.9 s since the dial start
    h.c().btn_disconnClick();
    ASSERT_EQ(stops(), 1u);
    // clientip here carries the address that the status report sends as userpeerip, and there is
    // no userpeerip field.
    EXPECT_EQ(h.fakeHttp.posts.back().body,
              service::encodeFormBody({{"serverip", "10.1.0.1"},
                                       {"clientip", "203.0.113.7"},
                                       {"uniqueid", h.state().connectionId},
                                       {"username", "demo"},
                                       {"xmitdata", "4000"},
                                       {"recvdata", "9000"},
                                       {"onlinetime", "59"}}));
    EXPECT_EQ(h.view.status(), "连接已经断开");
    EXPECT_TRUE(h.view.enabled(Control::btn_zz));
    EXPECT_FALSE(h.c().timers().autodialstatus.isActive());
    EXPECT_EQ(h.state().connectionHandle, 0u);

    // a dropped link and a dial still in progress send nothing
    connect();
    // Connects again for a dropped link, then a pending dial; neither adds a stop report.
    h.dialUp.dropConnection(h.state().connectionHandle);
    h.c().btn_disconnClick();
    h.dialUp.scriptDial(platform::SimDialOutcome::pendingForEver());
    h.c().btn_connClick();
    h.c().btn_disconnClick();
    EXPECT_EQ(stops(), 1u);
    // after a drop, the reports find no connection and stop themselves
    h.c().timers().statuscheck1.start();
    // Started by hand after the drop: the handler finds no connection and stops the timer.
    h.c().statuscheck1Timer();
    EXPECT_FALSE(h.c().timers().statuscheck1.isActive());
}

TEST_F(ReportTest, DisconnectKeepsTheAutomaticChangeOnlyForTheLineChange) {
    h.options.acl = true;
    connect();
    ASSERT_TRUE(h.c().timers().autochangeline.isActive());
    // btn_disconn2Click keeps the automatic change running; the user's btn_disconnClick stops it.
    h.c().btn_disconn2Click();
    EXPECT_TRUE(h.c().timers().autochangeline.isActive());
    h.c().btn_disconnClick();
    EXPECT_FALSE(h.c().timers().autochangeline.isActive());
}

TEST_F(ReportTest, ABadReportIntervalKeepsTheDefault) {
    // A value that is not a number leaves the periodic interval at its default of 218000 ms.
    h.client.statusReportInterval = "soon";
    connect();
    EXPECT_EQ(h.c().timers().statuscheck.interval(), 218000);
}

}  // namespace
