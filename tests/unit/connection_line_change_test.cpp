// The line change on the simulated clock: the automatic change's timing, the manual
// change's guard, the two orders of disconnect and cleaning, a failed cleaning, and the
// redial of the drop watchdog.
#include <gtest/gtest.h>

#include "connection/line_change.h"
#include "devbackend/scramble/scrambler.h"
#include "support/connection_harness.h"
#include "support/sim_timer_loop.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;
using Outcome = platform::SimDialOutcome;
using Kind = platform::RecordingDialogs::Kind;
using ms = std::chrono::milliseconds;

namespace {

// Browser data that notes whether the link was still up when it was cleaned.
class WitnessBrowserData : public platform::BrowserData {
  public:
    // Holds a reference to the harness's live connection state and reads it at each cookie
    // cleaning. The fixture declares h before browser, so the state outlives this object.
    explicit WitnessBrowserData(const ConnectionState& state) : state_(state) {}
    bool clearCookieFiles() override {
        // One entry per cookie cleaning. True means the change cleaned while the link was still
        // up; false means it had already disconnected.
        upWhenCleaned.push_back(state_.connected == 1);
        // Fails only when a test sets failCookies, which ends a change at its cleaning step.
        return !failCookies;
    }
    bool clearUrlCache() override { return !failCache; }
    // An empty list means no browser holds cookies, and no balloon naming browsers is shown.
    std::vector<std::string> browsersKeepingCookies() const override { return running; }
    std::vector<bool> upWhenCleaned;
    bool failCookies = false, failCache = false;
    std::vector<std::string> running;  // browsers that keep their cookies

  private:
    const ConnectionState& state_;
};

// The line list as a ring of names; the moments of each move are noted.
class FakeLines : public LineChangeView {
  public:
    FakeLines(test::FakeConnectionView& view, test::SimTimerLoop& loop)
        : view_(view), loop_(loop) {}
    // Counts focus calls; one manual click is expected to add exactly one.
    void focusLineList() override { ++focused; }
    void SelectNextLine() override {
        // With fewer than two names, neither the selection nor the view's line moves, yet the move
        // is still noted below. With three names and current 2: (2 + 1) % 3 = 0, so the selection
        // goes back to HK-01.
        if (names.size() > 1) {
            current = (current + 1) % names.size();
            view_.line = names[current];
        }
        // Simulated time of the move, so tests compare exact tick moments such as 190 s, 380 s and
        // 570 s.
        moves.push_back(loop_.elapsed());
    }
    std::vector<std::string> names{"HK-01", "HK-02", "HK-03"};
    std::size_t current = 0;
    int focused = 0;
    std::vector<ms> moves;

  private:
    test::FakeConnectionView& view_;
    test::SimTimerLoop& loop_;
};

class LineChangeTest : public testing::Test {
  protected:
    // Members are built in declaration order: h, loop, lines, browser, change. Each reference
    // handed on here therefore points to a member that is already constructed. The loop's callback
    // delivers the dial results that are due at each step of the simulated clock.
    LineChangeTest()
        : loop(h.clock, [this] { h.dialUp.deliverDue(); }),
          lines(h.view, loop),
          browser(h.state()),
          change(h.c(), h.view, lines, h.client, h.settings, browser, h.dialogs, h.events) {
        // Builds HK-01 to HK-03 with the same fields. The report tests use "1" at this type
        // position for the subscriber's own account, so these lines start no status reports.
        std::string document = "[Asia]\n";
        for (int i = 1; i <= 3; ++i)
            document += "HK-0" + std::to_string(i) + "=" +
                        devbackend::scrambleLineAddress("10.1.0." + std::to_string(i)) +
                        ",90%,1,1|0,\n";
        h.setLines(document);
        h.view.line = "HK-01";
        // Each wait the controller asks for runs the simulated loop for that long, so timers and
        // dial results due within it still fire.
        h.events.waitHook = [this](ms duration) { loop.runFor(duration); };
        // Registers the controller's timers and the change's own 27 s guard with the loop, so
        // runFor and at fire them when due.
        for (QTimer* timer :
             {&h.c().timers().dialupstatus, &h.c().timers().dialupcheck, &h.c().timers().Timer2,
              &h.c().timers().rast12, &h.c().timers().statuscheck1, &h.c().timers().statuscheck2,
              &h.c().timers().statuscheck, &h.c().timers().autodialstatus,
              &h.c().timers().autochangeline, &change.onechangetime})
            loop.watch(*timer);
    }

    // Connects with the button and lets the link come up.
    void connectAndSettle() {
        // The default outcome connects after 2 s, so 3 s is enough. A failed ASSERT returns only
        // from this helper, not from the calling test.
        h.c().btn_connClick();
        loop.runFor(3s);
        ASSERT_EQ(h.state().connected, 1);
    }
    // Keeps only warnings, as "caption|text", so a test can check title and message in one
    // comparison.
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        for (const auto& box : h.dialogs.shown)
            if (box.kind == Kind::warning) texts.push_back(box.caption + "|" + box.text);
        return texts;
    }

    test::ConnectionHarness h;
    test::SimTimerLoop loop;
    FakeLines lines;
    WitnessBrowserData browser;
    LineChange change;
};

TEST_F(LineChangeTest, AutomaticChangeEvery190SecondsFromTheDialStartWrappingTheList) {
    h.options.acl = true;
    // 180 gives a tick every 190 s, and the monitor test's 30 gives 40000 ms: 10 s is added to the
    // setting.
    h.options.aclTime = "180";
    h.c().btn_connClick();
    loop.runFor(189s);
    EXPECT_TRUE(lines.moves.empty());
    EXPECT_EQ(h.dialUp.dialCount(), 1);

    // Runs to 570 s in all. The ticks at 190, 380 and 570 s each dial once, which makes 4 dials
    // together with the button's.
    loop.runFor(570s - 189s);
    // The connect of a change does not restart the timer: 190 s after the previous tick.
    EXPECT_EQ(lines.moves, (std::vector<ms>{190s, 380s, 570s}));
    EXPECT_EQ(h.dialUp.dialCount(), 4);
    EXPECT_EQ(h.view.line, "HK-01");  // HK-02, HK-03, then back to the first
    // Two seconds after the 570 s change, the start time equals now minus 2 s, so the dial of each
    // change resets it.
    loop.runFor(2s);
    EXPECT_EQ(h.state().connectStartTime - std::chrono::system_clock::time_point{},
              (h.clock.now() - 2s) - std::chrono::system_clock::time_point{});
    EXPECT_TRUE(h.c().timers().autochangeline.isActive());

    h.c().btn_disconnClick();  // the user's disconnect ends the automatic change
    EXPECT_FALSE(h.c().timers().autochangeline.isActive());
}

TEST_F(LineChangeTest, AListOfOneLineReconnectsTheSameLine) {
    h.options.acl = true;
    lines.names = {"HK-01"};
    h.c().btn_connClick();
    loop.runFor(195s);
    // The one-line ring still notes its move, and the redial comes up on the same line.
    EXPECT_EQ(lines.moves, (std::vector<ms>{190s}));
    EXPECT_EQ(h.dialUp.dialCount(), 2);
    EXPECT_EQ(h.view.line, "HK-01");
    EXPECT_EQ(h.state().connected, 1);
}

TEST_F(LineChangeTest, AutomaticChangeDisconnectsFirstManualChangeCleansFirst) {
    h.options.aclDel = true;
    h.options.shortcut = true;
    connectAndSettle();
    browser.upWhenCleaned.clear();  // the button's own cleaning
    change.onechangelineClick();
    // The manual change cleaned while the link was still up, so it cleans before it disconnects.
    EXPECT_EQ(browser.upWhenCleaned, std::vector<bool>{true});
    EXPECT_EQ(lines.focused, 1);
    EXPECT_EQ(h.view.focusedLineTaken, 3);  // the button's connect, the click, its connect

    loop.runFor(5s);
    ASSERT_EQ(h.state().connected, 1);
    // The automatic tick is driven by setting autoChangeOn to "2" and starting the timer by hand
    // at 40 s.
    h.settings.autoChangeOn = "2";
    h.c().timers().autochangeline.setInterval(40000);
    h.c().timers().autochangeline.start();
    loop.runFor(40s);
    // The automatic change cleaned with the link down, so it disconnects first; its dial is the
    // third.
    EXPECT_EQ(browser.upWhenCleaned, (std::vector<bool>{true, false}));
    EXPECT_EQ(h.dialUp.dialCount(), 3);
}

TEST_F(LineChangeTest, EachChangeNamesTheRunningBrowsersOnceAndGoesOn) {
    h.options.acl = true;
    h.options.aclDel = true;
    browser.running = {"Firefox", "Chromium"};
    auto told = [&] {
        // Counts only balloons with this exact text, so the connects' other balloons are left out.
        int count = 0;
        for (const auto& box : h.dialogs.shown)
            count += box.kind == Kind::balloon &&
                     box.text ==
                         "正在运行的浏览器保留了 Cookies：Firefox、Chromium。关闭这些浏览器后，"
                         "下次连接或换线时即可清除。";
        return count;
    };
    h.c().btn_connClick();
    // 195 s covers the first tick at 190 s; each later run of 190 s covers one more tick.
    loop.runFor(195s);
    EXPECT_EQ(told(), 1);
    EXPECT_EQ(h.dialUp.dialCount(), 2);
    EXPECT_EQ(h.state().connected, 1);
    loop.runFor(190s);
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(h.dialUp.dialCount(), 3);

    browser.running.clear();  // closed: the next change clears them and says nothing
    loop.runFor(190s);
    EXPECT_EQ(told(), 2);
    EXPECT_EQ(h.dialUp.dialCount(), 4);
    h.c().btn_disconnClick();
}

TEST_F(LineChangeTest, AFailedCleaningEndsTheChangeBeforeTheNewConnection) {
    // stillConnected follows from the order of steps. The automatic change has already
    // disconnected when the cleaning fails; the manual one has not.
    const struct {
        const char* name;
        bool automatic;
        bool failCookies;
        bool stillConnected;
    } cases[] = {
        {"automatic, cookies fail", true, true, false},
        {"automatic, cache fails", true, false, false},
        {"manual, cookies fail", false, true, true},
        {"manual, cache fails", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.options.aclDel = true;
        h.options.shortcut = true;
        // Cleared before connecting so the button's own cleaning succeeds and the link comes up.
        browser.failCookies = browser.failCache = false;
        connectAndSettle();
        const int dials = h.dialUp.dialCount();
        const std::size_t moves = lines.moves.size();
        browser.failCookies = c.failCookies;
        browser.failCache = !c.failCookies;
        if (c.automatic) {
            h.settings.autoChangeOn = "2";
            change.autochangelineTimer();
        } else {
            change.onechangelineClick();
            EXPECT_FALSE(change.onechangetime.isActive());  // the guard is not started
        }
        // 5 s is enough for a dial to come up, so no dial and no move means the change ended at
        // the cleaning.
        loop.runFor(5s);
        EXPECT_EQ(h.dialUp.dialCount(), dials);
        EXPECT_EQ(lines.moves.size(), moves);
        EXPECT_EQ(h.state().connected, c.stillConnected ? 1 : 0);
        EXPECT_EQ(h.view.status(), "正在清理缓存和cookies");
        // Returns to the starting state. A failed manual change starts no guard, so the next
        // manual case is not refused.
        h.settings.autoChangeOn = "1";
        h.c().btn_disconnClick();
    }
}

TEST_F(LineChangeTest, ManualChangesWithin27SecondsAreRefusedInEachLanguage) {
    const struct {
        int language;
        const char* expected;
    } cases[] = {
        {1, "你更换IP太频繁了，别累坏了，请稍等一下即可"},
        {2, "You replace the IP too much, do not tired, please wait a moment"},
        {3, "你更換IP太頻繁了，別累壞了，請稍等一下即可"},
    };
    h.options.shortcut = true;
    connectAndSettle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        h.client.UiLanguage = c.language;
        h.dialogs.shown.clear();
        const int dials = h.dialUp.dialCount();
        // A second click at 26.9 s after the first, 100 ms inside the guard.
        loop.at(loop.elapsed() + 26900ms, [this] { change.onechangelineClick(); });
        change.onechangelineClick();
        EXPECT_EQ(h.dialUp.dialCount(), dials + 1);
        loop.runFor(26900ms);
        EXPECT_EQ(h.dialUp.dialCount(), dials + 1);  // the second click changed nothing
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_EQ(warnings()[0], settings::applicationTitle(c.language) + "|" + c.expected);
        // At 27.1 s the guard has ended, so the next language's first click is accepted.
        loop.runFor(200ms);
        EXPECT_FALSE(change.onechangetime.isActive());  // the guard lasted 27 s
    }
}

TEST_F(LineChangeTest, HotKeyOptionOffChangesNothingButStartsTheGuard) {
    connectAndSettle();
    // With hotKeyOn at "1", the click neither dials, moves nor disconnects. It still starts the
    // guard, so the next click is refused with a warning.
    h.settings.hotKeyOn = "1";
    change.onechangelineClick();
    EXPECT_EQ(h.dialUp.dialCount(), 1);
    EXPECT_TRUE(lines.moves.empty());
    EXPECT_EQ(h.state().connected, 1);
    EXPECT_TRUE(change.onechangetime.isActive());
    change.onechangelineClick();
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(LineChangeTest, RedialAtTheFirstWatchdogTickThenEveryRedialInterval) {
    h.options.redial = true;
    h.options.redialTime = "30";
    // Each dial comes up 2 s after it starts and drops 10 s after that.
    Outcome dropping = Outcome::connecting(2s);
    dropping.dropAfter = 10s;
    h.dialUp.setDefaultOutcome(dropping);
    std::vector<ms> dials;
    h.c().btn_connClick();
    for (int i = 0; i < 4; ++i) {
        // Steps of 1 s, so each noted time is the whole second at which the dial count rose.
        const int before = h.dialUp.dialCount();
        while (h.dialUp.dialCount() == before) loop.runFor(1s);
        dials.push_back(loop.elapsed());
    }
    // Up at 2 s, dropped at 12 s, seen by the watchdog's first tick (20 s after the link
    // came up); every later drop is seen at a tick 30 s after the previous redial.
    EXPECT_EQ(dials, (std::vector<ms>{22s, 52s, 82s, 112s}));
    // The four redials are counted; the button's dial is not.
    EXPECT_EQ(h.state().redialCount, 4);
}

TEST_F(LineChangeTest, TheRedialThatReaches1000StopsTheWatchdog) {
    h.options.redial = true;
    Outcome dropping = Outcome::connecting(2s);
    dropping.dropAfter = 5s;
    // Only the first dial connects, and it drops 5 s later; every later dial fails with 691 after
    // 1 s.
    h.dialUp.scriptDial(dropping);
    h.dialUp.setDefaultOutcome(Outcome::failing(691, 1s));
    h.state().redialCount = 999;
    h.c().btn_connClick();
    // A long run: once the watchdog has stopped, no later tick redials.
    loop.runFor(600s);
    EXPECT_EQ(h.state().redialCount, 1000);
    EXPECT_EQ(h.dialUp.dialCount(), 2);  // the redial that failed is not followed by another
    EXPECT_FALSE(h.c().timers().autodialstatus.isActive());
}

}  // namespace
