/*
 * Exercises SimDialUp, the simulated dial-up stack, both directly and through DialConnection. It
 * checks that the stack refuses names and fields it cannot store, and that it plays scripted
 * outcomes in order as its SimClock advances and deliverDue is called. It also checks that the
 * demo variant notifies from a thread of its own. The last test checks that QtEventPump keeps Qt
 * timers firing while it waits.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "connection/dial_connection.h"
#include "connection/event_pump.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"

using namespace norvak;
using namespace norvak::platform;
using namespace std::chrono_literals;

namespace {

// An empty name, CR, LF or an embedded NUL is refused before anything is stored.
TEST(SimDialUp, RefusesNamesAndTextsItCannotStore) {
    SimClock clock;
    SimDialUp dialUp(clock);
    DialEntry entry;
    entry.localPhoneNumber = "10.0.0.1";
    const std::string nul("a\0b", 3);
    for (const std::string& name : {std::string(), std::string("a\nb"), std::string("a\rb"), nul})
        EXPECT_EQ(dialUp.writeEntry(name, entry), dial::kInvalidName);
    EXPECT_NE(dialUp.validateEntryName(""), 0u);

    // A newline in a field is refused as a bad parameter and leaves no entry behind.
    DialEntry injected = entry;
    injected.localPhoneNumber = "10.0.0.1\nplugin evil.so";
    EXPECT_EQ(dialUp.writeEntry("e1", injected), dial::kInvalidParameter);
    EXPECT_FALSE(dialUp.entry("e1"));

    // Credentials need an existing entry, and once the entry exists its name counts as taken.
    EXPECT_EQ(dialUp.writeCredentials("e1", {"user", "pw", ""}), dial::kCannotFindEntry);
    ASSERT_EQ(dialUp.writeEntry("e1", entry), 0u);
    EXPECT_EQ(dialUp.validateEntryName("e1"), dial::kAlreadyExists);
    // Control characters and NUL in any credential field are refused. Non-ASCII names, and spaces,
    // quotes or $ in the password, are stored as given.
    for (const DialCredentials& bad :
         {DialCredentials{"us\ner", "pw", ""}, DialCredentials{"user", nul, ""},
          DialCredentials{"user", "pw\r", ""}})
        EXPECT_EQ(dialUp.writeCredentials("e1", bad), dial::kInvalidParameter);
    EXPECT_EQ(dialUp.writeCredentials("e1", {"用户", "p w\"'$", ""}), 0u);
    EXPECT_EQ(dialUp.credentials("e1")->userName, "用户");
}

TEST(SimDialUp, RunsScriptedOutcomesOnItsClock) {
    SimClock clock;
    SimDialUp dialUp(clock);
    ASSERT_EQ(dialUp.writeEntry("e1", {}), 0u);
    connection::DialConnection connection(dialUp);
    connection.EntryName = "e1";

    SimDialOutcome outcome;
    outcome.after = 2000ms;
    outcome.dropAfter = 10000ms;
    outcome.sentPerSecond = 100;
    // Outcomes are used in the order scripted: the first dial connects after 2 s and later drops,
    // and the second fails with 691 after 500 ms.
    dialUp.scriptDial(outcome);
    dialUp.scriptDial(SimDialOutcome::failing(691, 500ms));

    ConnectionHandle handle = 0;
    ASSERT_EQ(connection.AutoConnectEx(handle), 0u);
    ASSERT_NE(handle, 0u);
    // Before the clock moves, the delivered state is kAuthenticate.
    dialUp.deliverDue();
    EXPECT_EQ(connection.ConnectState(), dial::kAuthenticate);
    clock.advance(2000ms);
    dialUp.deliverDue();
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(connection.stateText(), "Connected/Online");
    EXPECT_EQ(dialUp.firstActiveConnection()->entryName, "e1");
    clock.advance(5000ms);
    // Five seconds at 100 bytes per second gives 500 sent bytes.
    EXPECT_EQ(dialUp.byteCounts(handle)->sent, 500u);
    dialUp.resetByteCounts(handle);
    EXPECT_EQ(dialUp.byteCounts(handle)->sent, 0u);
    clock.advance(5000ms);  // dropped: told once, and a refresh finds no status
    dialUp.deliverDue();
    EXPECT_EQ(connection.ConnectState(), dial::kDisconnected);
    EXPECT_EQ(connection.CurrentStatusEx(handle), dial::kNoStatus);
    EXPECT_FALSE(dialUp.firstActiveConnection());

    ConnectionHandle second = 0;
    ASSERT_EQ(connection.AutoConnectEx(second), 0u);
    clock.advance(500ms);
    dialUp.deliverDue();
    EXPECT_EQ(connection.ConnectState(), 691u);
    EXPECT_TRUE(isDialError(connection.ConnectState()));
    // Disconnecting clears the error to kNoStatus, which is not a dial error.
    connection.DisconnectEx(second, 3000ms);
    EXPECT_EQ(connection.ConnectState(), dial::kNoStatus);
    EXPECT_FALSE(isDialError(dial::kNoStatus));

    connection.EntryName = "missing";
    ConnectionHandle none = 0;
    // A missing entry fails the dial and leaves the handle at 0.
    EXPECT_EQ(connection.AutoConnectEx(none), dial::kCannotFindEntry);
    EXPECT_EQ(none, 0u);
}

TEST(SimDialUp, DemoStackNotifiesFromItsOwnThread) {
    SimClock clock;
    auto dialUp = SimDialUp::forDemo(clock);
    ASSERT_EQ(dialUp->writeEntry("demo", {}), 0u);
    connection::DialConnection connection(*dialUp);
    connection.EntryName = "demo";
    ConnectionHandle handle = 0;
    ASSERT_EQ(connection.AutoConnectEx(handle), 0u);
    clock.advance(2000ms);
    // The demo stack reports on its own thread, so the test polls up to 200 times at 5 ms
    // intervals, about one second.
    for (int i = 0; i < 200 && !connection.isConnected(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(connection.isConnected());
}

TEST(QtEventPump, WaitsWhileTimersRun) {
    int argc = 1;
    char name[] = "pump";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    connection::QtEventPump pump;
    auto start = std::chrono::steady_clock::now();
    // The wait must last about 60 ms, with 5 ms of slack, and let the 5 ms timer tick at least
    // twice, so events are processed during the wait.
    pump.WaitResponsive(60ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
    EXPECT_GE(ticks, 2);
}

}  // namespace
