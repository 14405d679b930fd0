/*
 * Tests the connection controller in two layers. First, each table row drives a fresh
 * ConnectionMachine along a fixed event path to a phase, then gives it one event with its
 * TransitionFacts. The row expects the next phase, the set of QTimers running afterwards and the
 * port steps returned, or an empty result for a refused event. Then the Rig and ConnectionHarness
 * tests call the controller's click and timer handlers on simulated dial-up and HTTP ports,
 * advancing the clock by hand and counting dials, hang-ups and phonebook entries.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "connection/connection_machine.h"
#include "connection/connection_texts.h"
#include "devbackend/scramble/scrambler.h"
#include "support/connection_harness.h"
#include "util/base64.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;

namespace {

using E = ConnectionEvent;
using P = LinkPhase;
using S = PortStep;
using T = TimerId;

// The timers that run, as a set.
TimerSet running(const ConnectionTimers& timers) {
    // Builds a bitmask with one bit per TimerId, so whole timer states compare in one equality.
    TimerSet set = 0;
    for (int i = 0; i < kTimerCount; ++i)
        if (timers[static_cast<TimerId>(i)].isActive()) set |= bit(static_cast<TimerId>(i));
    return set;
}

// How a fresh machine reaches each phase: a dial with the automatic change armed, a link
// with issued credentials (status reports on), its disconnect begun.
std::vector<E> pathTo(P phase) {
    switch (phase) {
        case P::idle:
            return {};
        case P::dialling:
            return {E::dialStarted};
        case P::connected:
            return {E::dialStarted, E::linkUp};
        case P::disconnecting:
            return {E::dialStarted, E::linkUp, E::disconnectAsked};
    }
    return {};
}

// These are the timers running while dialling and while connected. Rows derive other states from
// them with & ~bit and |.
constexpr TimerSet kDialling =
    timerSet(T::dialupstatus, T::Timer2, T::rast12, T::dialupcheck, T::autochangeline);
constexpr TimerSet kConnected = timerSet(T::Timer2, T::rast12, T::autodialstatus, T::statuscheck1,
                                         T::statuscheck, T::autochangeline);

// One table row: the phase reached first, the event and facts applied, whether the machine accepts
// the event, and what must hold afterwards.
struct Row {
    const char* name;
    P from;
    E event;
    TransitionFacts facts;
    bool accepted;
    P next;
    TimerSet runningAfter;
    std::vector<S> steps;
};

// With the first field set, as in kOwnAccount, link-up leaves out statuscheck1 and statuscheck and
// a disconnect sends no stop report. kLineChange differs from kIssued only in its third field,
// which makes the hang-up keep autochangeline running.
const TransitionFacts kIssued{false, true, true};
const TransitionFacts kOwnAccount{true, true, true};
const TransitionFacts kLineChange{false, true, false};  // the disconnect that keeps the change

// (phase, event) -> (next phase, timers running afterwards, port steps).
const Row kTable[] = {
    {"connect from idle hangs up what was dialled",
     P::idle,
     E::connectAsked,
     kIssued,
     true,
     P::idle,
     0,
     {S::hangUpAndRemoveEntry}},
    {"connect over a link: its timers run on until the new dial",
     P::connected,
     E::connectAsked,
     kIssued,
     true,
     P::idle,
     kConnected,
     {S::hangUpAndRemoveEntry}},
    {"dial started", P::idle, E::dialStarted, kIssued, true, P::dialling, kDialling, {}},
    {"dial started without the automatic change",
     P::idle,
     E::dialStarted,
     TransitionFacts{},
     true,
     P::dialling,
     kDialling & ~bit(T::autochangeline),
     {}},
    {"dial could not start: as a dial error",
     P::idle,
     E::dialNotStarted,
     kIssued,
     true,
     P::idle,
     0,
     {S::hangUpAndRemoveEntry, S::undoNetworkChanges, S::triggerAutoChange}},
    {"dial error: Timer2 waits for a later dial",
     P::dialling,
     E::dialFailed,
     kIssued,
     true,
     P::idle,
     timerSet(T::Timer2, T::autochangeline),
     {S::resetByteCounts, S::hangUpAndRemoveEntry, S::undoNetworkChanges, S::triggerAutoChange}},
    {"link up on the status poll",
     P::dialling,
     E::linkUp,
     kIssued,
     true,
     P::connected,
     kConnected,
     {S::writeLinkDns, S::deleteEntry}},
    {"link up with the own account: no reports",
     P::dialling,
     E::linkUp,
     kOwnAccount,
     true,
     P::connected,
     kConnected & ~timerSet(T::statuscheck1, T::statuscheck),
     {S::writeLinkDns, S::deleteEntry}},
    {"link up at the check: the poll finishes later",
     P::dialling,
     E::linkUpAtCheck,
     kIssued,
     true,
     P::connected,
     kConnected | bit(T::dialupstatus),
     {S::writeLinkDns, S::deleteEntry}},
    {"poll after the check saw the link up",
     P::connected,
     E::linkUp,
     kIssued,
     true,
     P::connected,
     kConnected,
     {S::writeLinkDns, S::deleteEntry}},
    {"dial timed out: the poll runs on",
     P::dialling,
     E::dialTimedOut,
     kIssued,
     true,
     P::idle,
     timerSet(T::dialupstatus, T::Timer2, T::autochangeline),
     {S::hangUpAndRemoveEntry, S::undoNetworkChanges, S::deleteEntry, S::triggerAutoChange}},
    {"link dropped: the drop watch runs on to redial",
     P::connected,
     E::linkDropped,
     kIssued,
     true,
     P::idle,
     timerSet(T::Timer2, T::autodialstatus, T::statuscheck1, T::autochangeline),
     {S::hangUpAndRemoveEntry, S::undoNetworkChanges}},
    {"no link again on the next drop-watch tick",
     P::idle,
     E::linkDropped,
     kIssued,
     true,
     P::idle,
     0,
     {S::hangUpAndRemoveEntry, S::undoNetworkChanges}},
    {"disconnect: the stop report first, the link still up",
     P::connected,
     E::disconnectAsked,
     kIssued,
     true,
     P::disconnecting,
     kConnected,
     {S::sendStopReport}},
    {"disconnect with the own account: no stop report",
     P::connected,
     E::disconnectAsked,
     kOwnAccount,
     true,
     P::disconnecting,
     kConnected,
     {}},
    {"hang-up of the disconnect button",
     P::disconnecting,
     E::hangUpDue,
     kIssued,
     true,
     P::idle,
     timerSet(T::Timer2, T::statuscheck1),
     {S::resetByteCounts, S::hangUpAndRemoveEntry, S::undoNetworkChanges}},
    {"hang-up of the line change keeps its timer",
     P::disconnecting,
     E::hangUpDue,
     kLineChange,
     true,
     P::idle,
     timerSet(T::Timer2, T::statuscheck1, T::autochangeline),
     {S::resetByteCounts, S::hangUpAndRemoveEntry, S::undoNetworkChanges}},
    {"disconnect while dialling",
     P::dialling,
     E::disconnectAsked,
     kIssued,
     true,
     P::disconnecting,
     kDialling,
     {S::sendStopReport}},
    {"first report answered",
     P::connected,
     E::firstReportAnswered,
     kIssued,
     true,
     P::connected,
     (kConnected & ~bit(T::statuscheck1)) | bit(T::statuscheck2),
     {}},
    {"link announced",
     P::connected,
     E::linkAnnounced,
     kIssued,
     true,
     P::connected,
     kConnected & ~bit(T::Timer2),
     {}},
    {"automatic change off its timer",
     P::connected,
     E::autoChangeFired,
     kIssued,
     true,
     P::connected,
     kConnected & ~bit(T::autochangeline),
     {}},
    {"thousandth redial",
     P::connected,
     E::redialsExhausted,
     kIssued,
     true,
     P::connected,
     kConnected & ~bit(T::autodialstatus),
     {}},
    // refused: nothing changes
    {"stale Connected reading while idle", P::idle, E::linkUp, kIssued, false, P::idle, 0, {}},
    {"Connected reading at the check while idle",
     P::idle,
     E::linkUpAtCheck,
     kIssued,
     false,
     P::idle,
     0,
     {}},
    {"Connected reading during the stop report",
     P::disconnecting,
     E::linkUp,
     kIssued,
     false,
     P::disconnecting,
     kConnected,
     {}},
};

// Each row gets a fresh machine, and every event on the path must be accepted with kIssued, so a
// broken path fails the row before its own event is checked.
TEST(ConnectionMachineTable, EachPhaseAndEvent) {
    test::ensureCoreApplication();
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.name);
        ConnectionMachine machine;
        for (E event : pathTo(row.from)) ASSERT_TRUE(machine.on(event, kIssued));
        ASSERT_EQ(machine.phase(), row.from);

        // A refused event returns no steps and must leave the phase and timers as the path left
        // them, as the last three rows show.
        auto steps = machine.on(row.event, row.facts);
        EXPECT_EQ(steps.has_value(), row.accepted);
        if (steps) {
            EXPECT_EQ(*steps, row.steps);
        }
        EXPECT_EQ(machine.phase(), row.next);
        EXPECT_EQ(running(machine.timers()), row.runningAfter);
    }
}

TEST(ConnectionMachineTable, ARunningTimerKeepsItsPhaseWhenStartedAgain) {
    test::ensureCoreApplication();
    ConnectionMachine machine;
    machine.on(E::dialStarted);
    // Starting an already active timer must not restart it; a new timerId would show it had been
    // stopped and started again.
    QTimer& rast12 = machine.timers().rast12;
    const int before = rast12.timerId();
    machine.on(E::linkUp);  // starts rast12, which runs already
    EXPECT_EQ(rast12.timerId(), before);
}

TEST(ConnectionMachineTable, CountsDisconnectsBegun) {
    test::ensureCoreApplication();
    ConnectionMachine machine;
    // Two disconnectAsked events, the first sent to a fresh machine and a hangUpDue between them,
    // count as two.
    machine.on(E::disconnectAsked);
    machine.on(E::hangUpDue);
    machine.on(E::disconnectAsked);
    EXPECT_EQ(machine.disconnectsBegun(), 2u);
}

// The controller on simulated ports: the handlers move the machine and make the port calls
// its steps name.
struct Rig {
    Rig() {
        // A single line of type 1 in area Asia, with mode code 1 and no relay pattern.
        h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") +
                   ",90%,1,1|0,\n");
    }
    void dial() {
        h.c().btn_connClick();
        // An ASSERT inside a helper returns only from the helper, so the calling test records the
        // failure but keeps running.
        ASSERT_EQ(h.c().phase(), P::dialling);
    }
    void connect() {
        dial();
        h.advance(2000ms);  // the default outcome connects after 2 s
        // The test calls the poll handler itself after the advance, so the phase is read only once
        // the poll has run.
        h.c().dialupstatusTimer();
        ASSERT_EQ(h.c().phase(), P::connected);
    }

    test::ConnectionHarness h;
};

TEST(ConnectionPhases, HandlersMoveThePhaseAndCallThePorts) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> reach;
        std::function<void(test::ConnectionHarness&)> event;
        P next;
        int dials;        // dials the event started
        size_t hangUps;   // hang-ups the event made
        bool entryKept;   // a phonebook entry exists afterwards
        bool linkTimers;  // rast12 runs afterwards
    };
    // In the dial-error case the 691 failure comes at 1.5 s, before the 2 s advance, so the poll
    // finds it. The fourteen-second case dials an outcome that never completes and calls the check
    // handler directly.
    const Case cases[] = {
        {"connect: idle to dialling", [](Rig&) {}, [](auto& h) { h.c().btn_connClick(); },
         P::dialling, 1, 0, true, true},
        {"link up on the poll: the entry goes, the link stays", [](Rig& r) { r.dial(); },
         [](auto& h) {
             h.advance(2000ms);
             h.c().dialupstatusTimer();
         },
         P::connected, 0, 0, false, true},
        {"dial error: hung up",
         [](Rig& r) {
             r.h.dialUp.scriptDial(platform::SimDialOutcome::failing(691, 1500ms));
             r.dial();
         },
         [](auto& h) {
             h.advance(2000ms);
             h.c().dialupstatusTimer();
         },
         P::idle, 0, 1, false, false},
        {"no link at the fourteen-second check: hung up",
         [](Rig& r) {
             r.h.dialUp.scriptDial(platform::SimDialOutcome::pendingForEver());
             r.dial();
         },
         [](auto& h) { h.c().dialupcheckTimer(); }, P::idle, 0, 1, false, false},
        {"drop: hung up", [](Rig& r) { r.connect(); },
         [](auto& h) {
             h.dialUp.dropConnection(h.state().connectionHandle);
             h.c().autodialstatusTimer();
         },
         P::idle, 0, 1, false, false},
        {"disconnect: hung up", [](Rig& r) { r.connect(); },
         [](auto& h) { h.c().btn_disconnClick(); }, P::idle, 0, 1, false, false},
        {"connect over a link: hung up and dialled again", [](Rig& r) { r.connect(); },
         [](auto& h) { h.c().btn_connClick(); }, P::dialling, 1, 1, true, true},
    };
    // Dials and hang-ups are counted from just before the event, so work done while reaching the
    // phase is not counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.reach(rig);
        test::ConnectionHarness& h = rig.h;
        const int dialsBefore = h.dialUp.dialCount();
        const size_t hangUpsBefore = h.dialUp.hungUp().size();
        c.event(h);
        EXPECT_EQ(h.c().phase(), c.next);
        // The state's connected flag must be 1 exactly when the phase is connected.
        EXPECT_EQ(h.state().connected, c.next == P::connected ? 1 : 0);
        EXPECT_EQ(h.dialUp.dialCount() - dialsBefore, c.dials);
        EXPECT_EQ(h.dialUp.hungUp().size() - hangUpsBefore, c.hangUps);
        EXPECT_EQ(!h.dialUp.entryNames().empty(), c.entryKept);
        EXPECT_EQ(h.c().timers().rast12.isActive(), c.linkTimers);
    }
}

// A link that did not go at its hang-up still reads Connected: the poll that outlived the
// dial must not make the idle window connected.
TEST(ConnectionPhases, AStaleConnectedReadingWhileIdleChangesNothing) {
    Rig rig;
    test::ConnectionHarness& h = rig.h;
    rig.connect();
    h.c().btn_disconnClick();
    const std::string status = h.view.status();

    // A second entry is dialled straight on the port, outside the controller, so after 2 s its
    // link reads Connected while the controller is idle.
    ASSERT_EQ(h.dialUp.writeEntry("stray", platform::DialEntry{}), 0u);
    platform::DialStart stray =
        h.dialUp.dial("stray", [](platform::ConnectionHandle, std::uint32_t) {});
    ASSERT_EQ(stray.result, 0u);
    h.advance(2000ms);
    // The status refresh for the stray handle makes the connection read Connected, which the
    // assertion below confirms.
    h.c().rasConnection().CurrentStatusEx(stray.handle);
    ASSERT_TRUE(h.c().rasConnection().isConnected());

    // The poll must change nothing: phase, flag and status text stay as the disconnect left them,
    // the link timers stay off, and the connect button stays enabled.
    h.c().dialupstatusTimer();
    EXPECT_EQ(h.c().phase(), P::idle);
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_EQ(h.view.status(), status);
    EXPECT_FALSE(h.c().timers().autodialstatus.isActive());
    EXPECT_FALSE(h.c().timers().rast12.isActive());
    EXPECT_TRUE(h.view.enabled(Control::btn_conn));
}

// The stop report goes out while disconnecting, with the link still counted as up; the
// window's messages handled after it see the link up until the hang-up.
TEST(ConnectionPhases, TheStopReportIsSentWhileDisconnecting) {
    Rig rig;
    test::ConnectionHarness& h = rig.h;
    // Type 2 gives no account by the line-type rule, so the scripted check reply decides the
    // account. A name, separator B and a scrambled password yield issued credentials, the case in
    // which a disconnect sends a stop report.
    h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") + ",90%,2,1|0,\n");
    h.fakeHttp.script["ipchecknorvak02.php"] = {
        util::Base64Encode(util::Base64Encode("nvk2-demo")) +
        std::string(build::kConnectSeparatorB) + devbackend::scrambleDialPassword("pw")};
    rig.connect();
    std::vector<std::pair<P, int>> seen;
    // Records the phase and the connected flag each time the harness processes events during the
    // disconnect.
    h.events.onProcess = [&] { seen.emplace_back(h.c().phase(), h.state().connected); };
    h.c().btn_disconnClick();
    EXPECT_EQ(h.fakeHttp.postsTo("stopchecknorvak02.php").size(), 1u);
    // Exactly one processing pass happens, while disconnecting with the link still counted as up,
    // and the hang-up then leaves the phase idle.
    EXPECT_EQ(seen, (std::vector<std::pair<P, int>>{{P::disconnecting, 1}}));
    EXPECT_EQ(h.c().phase(), P::idle);
}

}  // namespace
