// The single latency test: its lines of text and the seven-echo series.
#include <gtest/gtest.h>

#include "devbackend/scramble/scrambler.h"
#include "lines/single_latency_probe.h"
#include "platform/sim/sim_pinger.h"

namespace norvak::lines {
namespace {

using namespace std::chrono_literals;

// Below 1 ms the text is "time<1 ms", below 1000 ms it is "time=N ms", and from 1000 ms on it is
// "Request timed out." Only the selector text up to the comma is printed, so "HK-1,fast" prints
// HK-1.
TEST(SingleReplyText, ByRoundTripTime) {
    const struct {
        const char* selector;
        long long ms;
        const char* text;
    } cases[] = {{"HK-1", 0, "HK-1:  time<1 ms"},        {"HK-1", 35, "HK-1:  time=35 ms"},
                 {"HK-1,fast", 35, "HK-1:  time=35 ms"}, {"HK-1", 999, "HK-1:  time=999 ms"},
                 {"HK-1", 1000, "Request timed out."},   {"HK-1", 4000, "Request timed out."}};
    for (const auto& c : cases) EXPECT_EQ(singleReplyText(c.selector, c.ms), c.text);
}

// One object plays both host and view. It counts focus, event-processing and show calls, and
// records the button states, messages and reply lines.
class FakeHost : public SingleLatencyHost, public SingleLatencyView {
  public:
    std::string lineSelectorText() const override { return line; }
    std::string areaSelectorText() const override { return area; }
    void focusLineSelector() override { ++focused; }
    void setCesuEnabled(bool enabled) override { cesu.push_back(enabled); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void processPendingEvents() override { ++processed; }
    void clearReplies() override { replies.clear(); }
    void addReply(const std::string& text) override { replies.push_back(text); }
    void showBesideMainWindow() override { ++shown; }

    std::string line = "HK-1", area = "Asia";
    std::vector<bool> cesu;
    std::vector<std::string> messages, replies;
    int focused = 0, processed = 0, shown = 0;
};

class SingleTest : public ::testing::Test {
  protected:
    SingleTest() {
        // The only line's address is stored through scrambleLineAddress. The tests check that the
        // pings go to 127.0.0.1.
        state.lineList.load("[Asia]\nHK-1=" + devbackend::scrambleLineAddress("127.0.0.1") +
                            ",98%,1,1|0,\n");
    }
    service::ClientState state;
    platform::SimPinger pinger;
    FakeHost host;
    // Declared after state, pinger and host, so all three exist before the probe is built with
    // references to them.
    SingleLatencyProbe test{state, pinger, host, host};
};

// A click sends seven echoes, each with a 32-byte payload and a 1000 ms timeout. Pending events
// are processed after each reply, the window is shown once, and the button is disabled and then
// enabled again.
TEST_F(SingleTest, SevenEchoesToTheDescrambledAddress) {
    pinger.setReply("127.0.0.1", 35ms);
    test.cesuClick();
    EXPECT_EQ(host.replies, std::vector<std::string>(7, "HK-1:  time=35 ms"));
    EXPECT_EQ(host.cesu, (std::vector<bool>{false, true}));
    EXPECT_EQ(host.processed, 7);
    EXPECT_EQ(host.shown, 1);
    ASSERT_EQ(pinger.requests().size(), 7u);
    EXPECT_EQ(pinger.requests()[0].address, "127.0.0.1");
    EXPECT_EQ(pinger.requests()[0].payloadSize, 32u);
    EXPECT_EQ(pinger.requests()[0].timeout, 1000ms);
}

TEST_F(SingleTest, TimeoutsAndAFailureEndingTheSeries) {
    // The first result prints "time<1 ms" and the second prints the timeout text. The third send
    // fails, so the series stops there and the button is still enabled again.
    pinger.queueResult("127.0.0.1", {platform::EchoOutcome::Reply, 0ms});
    pinger.queueResult("127.0.0.1", {platform::EchoOutcome::NoReply, 1000ms});
    // then nothing scripted: the request cannot be sent and the series ends
    test.cesuClick();
    EXPECT_EQ(host.replies, (std::vector<std::string>{"HK-1:  time<1 ms", "Request timed out."}));
    EXPECT_EQ(host.cesu, (std::vector<bool>{false, true}));
}

TEST_F(SingleTest, PlaceholderOrEmptySelectorOnlyFocuses) {
    // The placeholder text, an empty selector and a whitespace-only selector each just move the
    // focus: no ping is sent and no window is shown.
    for (const char* text : {"请选择服务器", "", "   "}) {
        host.line = text;
        test.cesuClick();
    }
    EXPECT_EQ(host.focused, 3);
    EXPECT_TRUE(pinger.requests().empty());
    EXPECT_EQ(host.shown, 0);
}

TEST_F(SingleTest, LineMissingFromTheListShowsTheErrorAndAnEmptyWindow) {
    // A line missing from the list shows the error message and still opens the window, with no
    // replies; the button is toggled as usual.
    host.line = "XX-9";
    test.cesuClick();
    EXPECT_EQ(host.messages, std::vector<std::string>{"发生错误，请关闭程序再重新运行"});
    EXPECT_EQ(host.shown, 1);
    EXPECT_TRUE(host.replies.empty());
    EXPECT_EQ(host.cesu, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace norvak::lines
