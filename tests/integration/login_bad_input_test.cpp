// Bad replies from the backend end in the login's own messages or an empty line list,
// within the time-outs, without a crash.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "devbackend/server/dev_backend.h"
#include "integration/login_fixture.h"

namespace norvak::test {
namespace {

using devbackend::Role;
using devbackend::ScriptedReply;

constexpr const char* kUnreachable = "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试";
constexpr const char* kServiceNoAnswer =
    "Norvak服务没有应答（节点检查超时或被拒绝），请检查网络连接或稍后再试";

// Builds a reply that misbehaves for one exchange. Kind picks the way it fails, role limits it to
// one host or leaves it open to any host, and times is how many requests it covers. With two and
// no role, both the primary request and the retry on the other host get it.
ScriptedReply scripted(const char* exchange, ScriptedReply::Kind kind, std::optional<Role> role,
                       int times = 1) {
    ScriptedReply r;
    r.exchange = exchange;
    r.kind = kind;
    r.role = role;
    r.times = times;
    r.size = 17 * 1024 * 1024;  // over the client's cap for a reply
    return r;
}

// A reply with a fixed body and no role or count set.
ScriptedReply text(const char* exchange, std::string body) {
    ScriptedReply r;
    r.exchange = exchange;
    r.text = std::move(body);
    return r;
}

// One row of the table. The name also becomes the test's name, arrange scripts the backend before
// the attempt, and loggedIn and message are the expected outcome.
struct BadCase {
    const char* name;
    std::function<void(LoginRig&)> arrange;
    bool loggedIn;
    std::string message;  // "" when none
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, EndsInTheLoginsOwnOutcome) {
    const BadCase& c = GetParam();
    LoginRig rig;
    c.arrange(rig);
    // The attempt is timed to show that a hung or oversized reply ends the login within its
    // time-outs, not that it merely ends at all.
    auto start = std::chrono::steady_clock::now();
    rig.attempt();
    auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(rig.state.loggedIn, c.loggedIn);
    if (c.message.empty()) {
        EXPECT_TRUE(rig.dialogs.shown.empty());
    } else {
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].text, c.message);
    }
    // In every logged-in row the line list is empty, garbled, oversized or never answered, so a
    // success here must leave no areas loaded.
    if (c.loggedIn) {
        EXPECT_TRUE(rig.state.lineList.areas().empty());
    }
    // Four requests at most, each bounded by the (capped) read time-out.
    EXPECT_LT(elapsed, std::chrono::seconds(40));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        // Missing fields leave primaryHost empty; with the fallback host down too, the user
        // check reaches nobody.
        BadCase{"node_check_with_missing_fields",
                [](LoginRig& r) {
                    // The node check answers with an address alone, and the fallback host is down,
                    // so the user check has no host left to go to.
                    ASSERT_TRUE(r.control->script(text("netcheck", "1.2.3.4")));
                    ASSERT_TRUE(r.control->setHostDown(Role::fallback, true));
                },
                false, kUnreachable},
        BadCase{"node_check_of_megabytes_uses_the_fallback",
                [](LoginRig& r) {
                    // Only the check host sends the oversized node check reply, so the client
                    // falls back and still logs in. The empty line list then gives the expected
                    // empty area list.
                    ASSERT_TRUE(r.control->script(
                        scripted("netcheck", ScriptedReply::Kind::size, Role::check)));
                    ASSERT_TRUE(r.control->script(text("vpnlist", "")));
                },
                true, ""},
        BadCase{"node_check_never_answered_by_either_host",
                [](LoginRig& r) {
                    // Two hangs with no role cover both hosts' node checks. The one-second cap
                    // keeps the pair far below the 40-second bound.
                    r.http.capReadTimeouts(std::chrono::milliseconds(1000));
                    ASSERT_TRUE(r.control->script(
                        scripted("netcheck", ScriptedReply::Kind::hang, std::nullopt, 2)));
                },
                false, kServiceNoAnswer},
        BadCase{"user_check_of_megabytes_on_both_hosts",
                [](LoginRig& r) {
                    // The user check fails on the primary host and again on the alternate host,
                    // which ends in the unreachable message, not the service one.
                    ASSERT_TRUE(r.control->script(
                        scripted("usercheck", ScriptedReply::Kind::size, std::nullopt, 2)));
                },
                false, kUnreachable},
        BadCase{"user_check_http_error_on_both_hosts",
                [](LoginRig& r) {
                    ASSERT_TRUE(r.control->script(
                        scripted("usercheck", ScriptedReply::Kind::status, std::nullopt, 2)));
                },
                false, kUnreachable},
        BadCase{"empty_line_list",
                [](LoginRig& r) { ASSERT_TRUE(r.control->script(text("vpnlist", ""))); }, true, ""},
        BadCase{"garbled_line_list",
                [](LoginRig& r) {
                    // A body that parses to nothing must load as no areas without crashing, and
                    // the login still counts as done.
                    ASSERT_TRUE(r.control->script(text("vpnlist", "=\x01[\n]]]==,,|\n;x\n=")));
                },
                true, ""},
        BadCase{"line_list_of_megabytes",
                [](LoginRig& r) {
                    ASSERT_TRUE(r.control->script(
                        scripted("vpnlist", ScriptedReply::Kind::size, std::nullopt)));
                },
                true, ""},
        BadCase{"line_list_never_answered",
                [](LoginRig& r) {
                    // The cap makes the unanswered line list cost one second. Login already
                    // succeeded at the user check, so the outcome is logged in with no areas.
                    r.http.capReadTimeouts(std::chrono::milliseconds(1000));
                    ASSERT_TRUE(r.control->script(
                        scripted("vpnlist", ScriptedReply::Kind::hang, std::nullopt)));
                },
                true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace norvak::test
