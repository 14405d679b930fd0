/*
 * Checks how the connection controller watches a dial and a live link: how a dial ends, the 14 s
 * check of a pending dial, drop notices and redials, the traffic and time display, and the close
 * steps. No timer loop runs here. Each test moves the harness clock and calls the timer handlers
 * itself. pollFor calls the status handler once a second, but only while its timer is active, as
 * the real timer would. Dials are scripted on the simulated dial-up before the button is clicked,
 * and each test gets a fresh harness.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "build_settings.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "devbackend/scramble/scrambler.h"
#include "support/connection_harness.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;
using Outcome = platform::SimDialOutcome;
using Kind = platform::RecordingDialogs::Kind;

namespace {

// A line dialled with the subscriber's own account; the dial is scripted per test.
class MonitorTest : public testing::Test {
  protected:
    void SetUp() override {
        // Two lines with a type field of "1", the subscriber's own account, so a connect here
        // starts no status reports.
        h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") +
                   ",90%,1,1|0,\nHK-02=" + devbackend::scrambleLineAddress("10.1.0.2") +
                   ",90%,1,1|0,\n");
    }
    // Ticks dialupstatus once a second for `seconds`.
    void pollFor(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            h.advance(1000ms);
            // A stopped timer fires no more. Once the handler stops it on connect or failure, the
            // remaining seconds only move the clock.
            if (h.c().timers().dialupstatus.isActive()) h.c().dialupstatusTimer();
        }
    }
    // Scripts only the next dial, to come up after `after`, and then clicks connect.
    void connectAfter(std::chrono::milliseconds after) {
        Outcome outcome;
        outcome.after = after;
        h.dialUp.scriptDial(outcome);
        h.c().btn_connClick();
    }
    int balloons() const {
        int count = 0;
        for (const auto& box : h.dialogs.shown) count += box.kind == Kind::balloon;
        return count;
    }
    // The state after a failure or a drop: connect and the input controls are enabled again, and
    // disconnect is not.
    bool controlsGivenBack() const {
        return h.view.enabled(Control::btn_conn) && h.view.enabled(Control::sCheckBox1) &&
               h.view.enabled(Control::IPAddrTxt) && h.view.enabled(Control::vt1) &&
               !h.view.enabled(Control::btn_disconn);
    }

    test::ConnectionHarness h;
};

// The intervals are exact: a coarse timer may move the 218 s report by 11 s.
TEST_F(MonitorTest, MonitoringAndReportTimersArePrecise) {
    // The interval is printed with a failure so it shows which timer was coarse.
    for (const QTimer* timer :
         {&h.c().timers().dialupstatus, &h.c().timers().dialupcheck, &h.c().timers().Timer2,
          &h.c().timers().rast12, &h.c().timers().statuscheck1, &h.c().timers().statuscheck2,
          &h.c().timers().statuscheck, &h.c().timers().autodialstatus,
          &h.c().timers().autochangeline})
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer) << timer->interval();
}

TEST_F(MonitorTest, ConnectsAfterTwoSeconds) {
    // The link comes up at 2 s. The first poll, at 1 s, still sees the dial pending; the second
    // sees the link.
    connectAfter(2000ms);
    pollFor(1);
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_TRUE(h.c().timers().dialupstatus.isActive());
    const std::string entry = h.state().entryName;
    pollFor(1);
    EXPECT_EQ(h.state().connected, 1);
    EXPECT_EQ(h.view.status(), "连接成功");
    EXPECT_EQ(h.view.panels[0], "服务器连接成功");
    EXPECT_FALSE(h.c().timers().dialupstatus.isActive());
    EXPECT_FALSE(h.c().timers().dialupcheck.isActive());
    // On connect, status polling and the 14 s check stop, while the drop watchdog and the traffic
    // display start.
    EXPECT_TRUE(h.c().timers().autodialstatus.isActive());
    EXPECT_TRUE(h.c().timers().rast12.isActive());
    // own account: no status reports
    EXPECT_FALSE(h.c().timers().statuscheck1.isActive());
    EXPECT_FALSE(h.c().timers().statuscheck.isActive());
    // the entry is gone, the link stays
    EXPECT_TRUE(h.dialUp.entryNames().empty());
    EXPECT_EQ(h.dialUp.connectionState(h.state().connectionHandle), platform::dial::kConnected);
    // Line and game choice stay locked while the link is up.
    EXPECT_FALSE(h.view.enabled(Control::vt1));
    EXPECT_FALSE(h.view.enabled(Control::com_game));

    // With minimizeOnConnect at "2", one Timer2 tick stops the timer, minimizes the window, stops
    // the batch test and shows one balloon with the account text.
    h.settings.minimizeOnConnect = "2";
    h.c().Timer2Timer();
    EXPECT_FALSE(h.c().timers().Timer2.isActive());
    EXPECT_EQ(h.view.minimized, 1);
    EXPECT_EQ(h.view.batchTestStopped, 1);
    ASSERT_EQ(balloons(), 1);
    EXPECT_EQ(h.dialogs.shown.back().text, "用户名:demo\nvalid until 2027");
}

TEST_F(MonitorTest, DialErrorShowsItsReasonAndGivesTheControlsBack) {
    // Fails with 691 after 1.5 s, so two polls pass it.
    h.dialUp.scriptDial(platform::SimDialOutcome::failing(691, 1500ms));
    h.c().btn_connClick();
    pollFor(2);
    EXPECT_EQ(h.view.status(), "错误：691 用户名和密码无法验证");
    EXPECT_TRUE(h.view.red(Label::statuslabel));
    EXPECT_TRUE(controlsGivenBack());
    EXPECT_FALSE(h.c().timers().dialupstatus.isActive());
    EXPECT_FALSE(h.c().timers().dialupcheck.isActive());
    EXPECT_FALSE(h.c().timers().rast12.isActive());
    EXPECT_EQ(h.state().connectionHandle, 0u);
    EXPECT_TRUE(h.dialUp.entryNames().empty());
    EXPECT_TRUE(h.c().timers().Timer2.isActive());  // left running until a later dial connects
}

TEST_F(MonitorTest, NoStatusIsNotADialError) {
    h.dialUp.scriptDial(platform::SimDialOutcome::pendingForEver());
    h.c().btn_connClick();
    h.c().rasConnection().CurrentStatusEx(0);  // stores 601
    // A stored 601 keeps the poll running with the connecting text; it is not taken as a failed
    // dial.
    h.c().dialupstatusTimer();
    EXPECT_TRUE(h.c().timers().dialupstatus.isActive());
    EXPECT_EQ(h.view.status(), "正在建立连接");
}

TEST_F(MonitorTest, PendingDialIsHungUpAfterFourteenSecondsThenTheLineChanges) {
    h.options.acl = true;
    // 30 s gives the automatic change interval of 40000 ms checked at the end.
    h.options.aclTime = "30";
    h.dialUp.scriptDial(platform::SimDialOutcome::pendingForEver());
    h.c().btn_connClick();
    ASSERT_TRUE(h.c().timers().autochangeline.isActive());
    const auto handle = h.state().connectionHandle;
    pollFor(13);
    EXPECT_EQ(h.view.status(), "正在建立连接");
    // The 14 s check, called by hand, hangs up exactly the pending handle and gives the controls
    // back.
    h.c().dialupcheckTimer();
    EXPECT_EQ(h.view.status(), "不能连接，请更换其它线路再试");
    EXPECT_TRUE(controlsGivenBack());
    EXPECT_EQ(h.dialUp.hungUp(), std::vector<platform::ConnectionHandle>{handle});
    EXPECT_FALSE(h.c().timers().dialupcheck.isActive());
    // one change at once, a second after the failure, and the timer runs on
    EXPECT_EQ(h.autoChangeTicks, 1);
    EXPECT_EQ(h.events.waits, std::vector<std::chrono::milliseconds>{1000ms});
    EXPECT_TRUE(h.c().timers().autochangeline.isActive());
    EXPECT_EQ(h.c().timers().autochangeline.interval(), 40000);
}

TEST_F(MonitorTest, LinkUpAtTheFourteenSecondCheckIsKept) {
    h.options.acl = true;
    h.options.aclTime = "30";
    // The link comes up at 13.5 s, just before the 14 s check, so the check finds it and keeps it.
    connectAfter(13500ms);
    h.advance(14000ms);
    h.c().dialupcheckTimer();
    EXPECT_EQ(h.state().connected, 1);
    EXPECT_EQ(h.autoChangeTicks, 0);
    EXPECT_TRUE(h.c().timers().dialupstatus.isActive());  // finishes on its next tick
    h.c().dialupstatusTimer();
    EXPECT_FALSE(h.c().timers().dialupstatus.isActive());
}

TEST_F(MonitorTest, DropWithoutRedialRepeatsTheNotice) {
    connectAfter(1000ms);
    pollFor(1);
    ASSERT_EQ(h.state().connected, 1);
    h.dialUp.dropConnection(h.state().connectionHandle);
    // Without redial, each watchdog tick on a dropped link repeats the notice, and nothing is
    // dialled.
    h.c().autodialstatusTimer();
    h.c().autodialstatusTimer();
    EXPECT_EQ(balloons(), 2);
    EXPECT_EQ(h.dialogs.shown.back().caption, "断开提示");
    EXPECT_EQ(h.dialogs.shown.back().text, "已经断开连接");
    EXPECT_EQ(h.view.status(), "已断开连接");
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_TRUE(controlsGivenBack());
    EXPECT_TRUE(h.c().timers().autodialstatus.isActive());
    EXPECT_EQ(h.c().timers().autodialstatus.interval(), 20000);
    EXPECT_EQ(h.dialUp.dialCount(), 1);
}

// The stack tells the end of a link when it happens: the drop shows at once, without
// waiting for the watchdog's 20 s tick; a notice for a link already judged does nothing.
TEST_F(MonitorTest, ALinkEndTheStackTellsIsADropAtOnce) {
    connectAfter(1000ms);
    pollFor(1);
    ASSERT_EQ(h.state().connected, 1);
    h.dialUp.dropConnection(h.state().connectionHandle);
    h.advance(10ms);  // the stack's notice, handed to the window's thread
    // Delivers the queued notice, which marks the link down at once.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.view.status(), "已断开连接");
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_EQ(balloons(), 1);
    // More event processing and more time pass, but the link was already judged, so no balloon is
    // added.
    QCoreApplication::processEvents();
    h.advance(10ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(balloons(), 1);
}

TEST_F(MonitorTest, DropWithRedialDialsAgainAndCounts) {
    h.options.redial = true;
    // After the redial, 45 becomes the watchdog interval, 45000 ms, in place of 20000 ms.
    h.options.redialTime = "45";
    connectAfter(1000ms);
    pollFor(1);
    h.dialUp.dropConnection(h.state().connectionHandle);
    h.c().autodialstatusTimer();
    EXPECT_EQ(h.dialUp.dialCount(), 2);
    EXPECT_EQ(h.state().redialCount, 1);
    EXPECT_EQ(h.c().timers().autodialstatus.interval(), 45000);
    EXPECT_TRUE(h.c().timers().autodialstatus.isActive());
    EXPECT_TRUE(h.c().timers().dialupstatus.isActive());
}

// The connect procedure lets window messages through while it waits for ipcheck: the
// watchdog's tick, a click and a second tick handled there must not hang up the dial being
// built nor start a dial inside it.
TEST_F(MonitorTest, TicksAndClicksInsideAConnectOrARedialWait) {
    // Type "2": the credentials come from ipcheck, whose reply is scripted next. The controller
    // pumps window messages while it waits for it.
    h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") + ",90%,2,2|0,\n");
    h.fakeHttp.script["ipchecknorvak02.php"] = {std::string(build::kConnectTokenA)};
    h.options.redial = true;
    int nested = 0;
    // Runs at each message pump during a wait, firing a watchdog tick and a click.
    h.events.onProcess = [&] {
        ++nested;
        h.c().autodialstatusTimer();
        h.c().btn_connClick();
    };

    connectAfter(1000ms);  // a tick while the first connect waits: no link yet, no hang-up
    pollFor(1);
    ASSERT_EQ(h.state().connected, 1);
    EXPECT_EQ(h.dialUp.dialCount(), 1);
    EXPECT_EQ(balloons(), 0);

    // The redial asks ipcheck again, so a reply is scripted again.
    h.fakeHttp.script["ipchecknorvak02.php"] = {std::string(build::kConnectTokenA)};
    h.dialUp.dropConnection(h.state().connectionHandle);
    Outcome outcome;
    outcome.after = 1000ms;
    h.dialUp.scriptDial(outcome);
    h.c().autodialstatusTimer();  // the redial, with a tick and a click inside its wait
    // One pump in each of the two waits.
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(h.dialUp.dialCount(), 2);
    EXPECT_EQ(h.state().redialCount, 1);
    EXPECT_EQ(balloons(), 1);
    // No connect is left running once the redial has returned.
    EXPECT_FALSE(h.c().connectRunning());
    pollFor(1);
    EXPECT_EQ(h.state().connected, 1);
}

TEST_F(MonitorTest, TheThousandthRedialStopsTheWatchdog) {
    h.options.redial = true;
    connectAfter(1000ms);
    pollFor(1);
    // One short of the limit, so this redial is the thousandth.
    h.state().redialCount = 999;
    h.dialUp.dropConnection(h.state().connectionHandle);
    h.c().autodialstatusTimer();
    EXPECT_EQ(h.dialUp.dialCount(), 2);  // still redialled
    EXPECT_EQ(h.state().redialCount, 1000);
    EXPECT_FALSE(h.c().timers().autodialstatus.isActive());
}

TEST_F(MonitorTest, TrafficAndOnlineTime) {
    connectAfter(1000ms);
    pollFor(1);
    const auto handle = h.state().connectionHandle;
    // 1499 bytes show as 1KB and 2500 as 2KB. One more byte below turns the first figure to 2KB.
    h.dialUp.addTraffic(handle, 1499, 2500);
    h.advance(3000ms);  // online since the dial start: 4 s
    h.c().rast12Timer();
    EXPECT_EQ(h.view.text(Label::datalabel), "已加速:1KB/2KB  在线时间:00:00:04");
    EXPECT_EQ(h.view.panels[1], h.view.text(Label::datalabel));
    EXPECT_TRUE(h.view.red(Label::datalabel));
    EXPECT_TRUE(h.view.red(Label::linelabel));

    h.dialUp.addTraffic(handle, 1, 0);
    h.client.UiLanguage = 2;
    // 25 h in all is shown as 01:00:00, so the hours wrap at 24. Language 2 gives the English
    // captions.
    h.advance(25h - 4s);
    h.c().rast12Timer();
    EXPECT_EQ(h.view.text(Label::datalabel), "Data:2KB/2KB  Time:01:00:00");
}

}  // namespace

namespace {

TEST_F(MonitorTest, CloseStepsPutTheNetworkBackThenHangUp) {
    // stopLocal makes the connect remove the default route, which is checked first.
    h.options.stopLocal = true;
    connectAfter(1000ms);
    pollFor(1);
    ASSERT_TRUE(h.network.routes().flags().defaultRouteRemoved);
    const auto handle = h.state().connectionHandle;
    // Puts the routes back, hangs up the handle and sets it to 0.
    h.c().closeSteps();
    EXPECT_FALSE(h.network.routes().flags().defaultRouteRemoved);
    EXPECT_FALSE(h.network.routes().flags().serviceRouteAdded);
    EXPECT_EQ(h.dialUp.hungUp(), std::vector<platform::ConnectionHandle>{handle});
    EXPECT_EQ(h.state().connectionHandle, 0u);
}

}  // namespace
