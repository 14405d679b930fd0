// The account windows' local checks, reply verdicts, request fields and endpoints, and the
// machine facts' rules.
#include <gtest/gtest.h>

#include "netconfig/listings.h"
#include "platform/linux/machine_facts_linux.h"
#include "service/account_operations.h"
#include "service/account_texts.h"
#include "service/client_state.h"

namespace {

using namespace norvak;
using service::AccountOperation;
namespace texts = service::account_texts;

// Starts from a registration form that passes every check (the "valid registration" row), then
// overwrites or adds the fields in `over`. For example, registration({{"UserID", "abc_1"}}) swaps
// only the name, so that row fails on one field alone.
service::TypedFields registration(std::initializer_list<service::TypedFields::value_type> over) {
    service::TypedFields typed{{"UserID", "ABC123"},
                               {"Upassword", "secret1"},
                               {"Upassword2", "secret1"},
                               {"User_QQ", "12345"}};
    for (const auto& [name, value] : over) typed[name] = value;
    return typed;
}

// One row of the input-check table: the operation, the typed fields, whether the client is
// connected, and the refusal expected.
struct CheckCase {
    const char* what;
    AccountOperation operation;
    service::TypedFields typed;
    bool connected;
    const settings::Wording* message;  // null: passes
    // Name of the field the refusal wants focused; empty when it names none, as in the "connected"
    // row.
    const char* focus;
};

// Each row differs from a passing form in one field, except "connected". That row's name "abc_1"
// would fail the character check, yet it expects kDisconnectFirst, so the connection check wins
// over the field checks. "no contact" expects focus on "Upassword", not on "User_QQ".
TEST(AccountChecks, RefuseAtTheFirstFailureWithItsMessageAndFocus) {
    // An 18-character card and a 12-character card password pass, while the 17- and 11-character
    // rows fail with the format wordings.
    const service::TypedFields recharge{{"UserID", "bob"},
                                        {"Upassword", "x"},
                                        {"mycardid", std::string(18, '1')},
                                        {"mycardpass", std::string(12, '2')}};
    // Copies the passing recharge form and replaces one field. changeWith below does the same for
    // the password change.
    auto rechargeWith = [&](const char* name, std::string value) {
        auto typed = recharge;
        typed[name] = value;
        return typed;
    };
    const service::TypedFields change{{"UserID", "bob"},
                                      {"Upassword", "old"},
                                      {"Upassword1", "newpass"},
                                      {"Upassword2", "newpass"}};
    auto changeWith = [&](const char* name, std::string value) {
        auto typed = change;
        typed[name] = value;
        return typed;
    };
    // "   " as a name gives kUserEmpty, not kUserCharacters, and " ABC123 " passes, so blank
    // padding around a name is not refused. "6 blanks" is too short, and " " counts as an empty
    // confirmation. "secret1 " still differs from "secret1". An empty User_QQ passes when
    // User_Address is filled in.
    const CheckCase cases[] = {
        {"valid registration", AccountOperation::Register, registration({}), false, nullptr, ""},
        {"underscore", AccountOperation::Register, registration({{"UserID", "abc_1"}}), false,
         &texts::kUserCharacters, "UserID"},
        {"Chinese name", AccountOperation::Register, registration({{"UserID", "用户"}}), false,
         &texts::kUserCharacters, "UserID"},
        {"blank name", AccountOperation::Register, registration({{"UserID", "   "}}), false,
         &texts::kUserEmpty, "UserID"},
        {"padded name passes", AccountOperation::Register, registration({{"UserID", " ABC123 "}}),
         false, nullptr, ""},
        {"5 characters", AccountOperation::Register,
         registration({{"Upassword", "12345"}, {"Upassword2", "12345"}}), false,
         &texts::kPasswordTooShort, "Upassword"},
        {"6 blanks", AccountOperation::Register,
         registration({{"Upassword", "      "}, {"Upassword2", "      "}}), false,
         &texts::kPasswordTooShort, "Upassword"},
        {"6 Chinese characters pass", AccountOperation::Register,
         registration({{"Upassword", "密码密码密码"}, {"Upassword2", "密码密码密码"}}), false,
         nullptr, ""},
        {"empty confirmation", AccountOperation::Register, registration({{"Upassword2", " "}}),
         false, &texts::kConfirmEmpty, "Upassword2"},
        {"trailing blank differs", AccountOperation::Register,
         registration({{"Upassword", "secret1 "}}), false, &texts::kPasswordsDiffer, "Upassword"},
        {"no contact", AccountOperation::Register, registration({{"User_QQ", " "}}), false,
         &texts::kContactMissing, "Upassword"},
        {"only the address", AccountOperation::Register,
         registration({{"User_QQ", ""}, {"User_Address", "x"}}), false, nullptr, ""},
        {"connected", AccountOperation::Register, registration({{"UserID", "abc_1"}}), true,
         &texts::kDisconnectFirst, ""},
        {"valid recharge", AccountOperation::Recharge, recharge, true, nullptr, ""},
        {"recharge password empty", AccountOperation::Recharge, rechargeWith("Upassword", " "),
         false, &texts::kPasswordEmpty, "Upassword"},
        {"no card", AccountOperation::Recharge, rechargeWith("mycardid", ""), false,
         &texts::kCardEmpty, "mycardid"},
        {"17 card characters", AccountOperation::Recharge,
         rechargeWith("mycardid", std::string(17, '1')), false, &texts::kCardFormat, "mycardid"},
        {"no card password", AccountOperation::Recharge, rechargeWith("mycardpass", " "), false,
         &texts::kCardPasswordEmpty, "mycardpass"},
        {"11 card password characters", AccountOperation::Recharge,
         rechargeWith("mycardpass", std::string(11, '2')), false, &texts::kCardPasswordFormat,
         "mycardpass"},
        {"valid change", AccountOperation::ChangePassword, change, true, nullptr, ""},
        {"change name", AccountOperation::ChangePassword, changeWith("UserID", "a-b"), false,
         &texts::kUserCharacters, "UserID"},
        {"old password empty", AccountOperation::ChangePassword, changeWith("Upassword", ""), false,
         &texts::kOldPasswordEmpty, "Upassword"},
        {"new password short", AccountOperation::ChangePassword, changeWith("Upassword1", "12345"),
         false, &texts::kNewPasswordTooShort, "Upassword1"},
        {"new confirmation empty", AccountOperation::ChangePassword, changeWith("Upassword2", ""),
         false, &texts::kConfirmEmpty, "Upassword2"},
        {"new passwords differ", AccountOperation::ChangePassword,
         changeWith("Upassword2", "newpass "), false, &texts::kPasswordsDiffer, "Upassword1"},
    };
    // A passing row must give no refusal. A failing row must give one whose Chinese wording and
    // focus match. The ASSERT ends the whole test on the first missing refusal, so later rows then
    // go unchecked.
    for (const CheckCase& c : cases) {
        auto refusal = service::checkAccountInput(c.operation, c.typed, c.connected);
        if (!c.message) {
            EXPECT_FALSE(refusal) << c.what;
            continue;
        }
        ASSERT_TRUE(refusal) << c.what;
        EXPECT_EQ(refusal->message.chinese, c.message->chinese) << c.what;
        EXPECT_EQ(refusal->focus, c.focus) << c.what;
    }
}

// Only the exact reply "ok" closes the window: "OK", "ok ", an empty reply and no reply all fall
// to the operation's failure wording. The codes "1" to "3" mean different things per operation;
// for a password change, "2" gives the same wording as no reply.
TEST(AccountChecks, RepliesMapToTheirMessageAndToClosing) {
    struct Case {
        AccountOperation operation;
        std::optional<std::string> reply;
        const settings::Wording* message;
        bool closes;
    };
    const Case cases[] = {
        {AccountOperation::Register, "1", &texts::kRegisterStopped, false},
        {AccountOperation::Register, "2", &texts::kUserExists, false},
        {AccountOperation::Register, "ok", &texts::kRegistered, true},
        {AccountOperation::Register, "OK", &texts::kRegisterFailed, false},
        {AccountOperation::Register, "", &texts::kRegisterFailed, false},
        {AccountOperation::Register, std::nullopt, &texts::kRegisterFailed, false},
        {AccountOperation::Recharge, "1", &texts::kWrongAccount, false},
        {AccountOperation::Recharge, "2", &texts::kWrongCard, false},
        {AccountOperation::Recharge, "3", &texts::kCardExpired, false},
        {AccountOperation::Recharge, "ok", &texts::kRecharged, true},
        {AccountOperation::Recharge, "ok ", &texts::kRechargeFailed, false},
        {AccountOperation::Recharge, std::nullopt, &texts::kRechargeFailed, false},
        {AccountOperation::ChangePassword, "1", &texts::kWrongAccount, false},
        {AccountOperation::ChangePassword, "2", &texts::kChangeFailed, false},
        {AccountOperation::ChangePassword, "ok", &texts::kPasswordChanged, true},
        {AccountOperation::ChangePassword, std::nullopt, &texts::kChangeFailed, false},
    };
    for (const Case& c : cases) {
        auto verdict = service::accountReplyVerdict(c.operation, c.reply);
        EXPECT_EQ(verdict.message.english, c.message->english) << c.reply.value_or("<none>");
        EXPECT_EQ(verdict.closeWindow, c.closes) << c.reply.value_or("<none>");
    }
}

// A password change made while registerUrl is still empty, and a recharge made after it is set,
// both go to the account host with fixed paths. Only Register takes registerUrl, and it takes it
// verbatim.
TEST(AccountRequests, EndpointFromTheLoginElseTheAccountHost) {
    service::ClientState state;
    service::EndpointSettings endpoints;
    endpoints.accountHost = "10.0.0.1:8000";
    EXPECT_EQ(service::accountRequestUrl(AccountOperation::ChangePassword, state, endpoints),
              "http://10.0.0.1:8000/sysadmin/useradmin/mypass_savenorvak02.php");
    state.registerUrl = "http://10.9.9.9:8006/sysadmin/useradmin/user_self_new_savenorvak02.php";
    EXPECT_EQ(service::accountRequestUrl(AccountOperation::Register, state, endpoints),
              state.registerUrl);
    EXPECT_EQ(service::accountRequestUrl(AccountOperation::Recharge, state, endpoints),
              "http://10.0.0.1:8000/sysadmin/useradmin/reckon_new_savenorvak02.php");
}

TEST(MachineFacts, UsermacFollowsTheFirstRoutesNextHop) {
    platform::RouteRead routes;
    platform::RouteRow row;
    row.nextHop = 0x0101A8C0;  // 192.168.1.1
    routes.rows.push_back(row);
    platform::AdapterRead adapters;
    platform::AdapterRecord other;
    other.name = "wlan0";
    other.hardwareAddress = {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0x01};
    other.firstGateway = "10.0.0.1";
    platform::AdapterRecord carrier = other;
    carrier.name = "eth0";
    carrier.hardwareAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    carrier.firstGateway = "192.168.1.1";
    adapters.rows = {other, carrier};
    // The route lines are built once and reused against both adapter sets.
    const auto routeLines = netconfig::routeLines(routes);
    EXPECT_EQ(netconfig::hardwareAddressOfFirstRoute(routeLines, netconfig::adapterLines(adapters)),
              "00-1A-2B-3C-4D-5E");
    adapters.rows = {other};
    EXPECT_EQ(netconfig::hardwareAddressOfFirstRoute(routeLines, netconfig::adapterLines(adapters)),
              "");
    // No routing line (or an error text) names no next hop: nothing matches, not the first
    // adapter line with fewer fields.
    EXPECT_EQ(netconfig::hardwareAddressOfFirstRoute({}, netconfig::adapterLines(adapters)), "");
    EXPECT_EQ(netconfig::hardwareAddressOfFirstRoute({"The system cannot read the table"},
                                                     netconfig::adapterLines(adapters)),
              "");
}

// The SID is a fixed prefix followed by the uid. Computer names are upper-cased and cut to 15
// characters: "build-server-number-07" keeps "BUILD-SERVER-NU". PRETTY_NAME loses double or single
// quotes and a trailing CR, has \" unescaped, and is empty when absent. Only x86_64 and aarch64
// count as 64-bit. The width suffix is appended even to an empty name.
TEST(MachineFacts, LinuxRules) {
    EXPECT_EQ(platform::unixUserSid(1000), "S-1-22-1-1000");
    EXPECT_EQ(platform::shortComputerName("build-server-number-07"), "BUILD-SERVER-NU");
    EXPECT_EQ(platform::shortComputerName("pc1"), "PC1");
    struct Case {
        const char* osRelease;
        const char* pretty;
    } cases[] = {
        {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=Plain\r\n", "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"NAME=x\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::prettyNameOf(c.osRelease), c.pretty);
    EXPECT_TRUE(platform::isSixtyFourBitMachine("x86_64"));
    EXPECT_TRUE(platform::isSixtyFourBitMachine("aarch64"));
    EXPECT_FALSE(platform::isSixtyFourBitMachine("i686"));
    EXPECT_FALSE(platform::isSixtyFourBitMachine("armv7l"));
    EXPECT_EQ(platform::osNameText("Debian", true), "Debian (64)");
    EXPECT_EQ(platform::osNameText("", false), " (32)");
}

// With os-release unreadable the name is empty, leaving only the width suffix. The SID still
// starts with its prefix, and the computer name stays within 15 characters.
TEST(MachineFacts, UnreadableOsReleaseLeavesTheBlankAndTheWidth) {
    platform::LinuxMachineFacts facts({"/nonexistent/os-release"});
    const std::string name = facts.osName();
    EXPECT_TRUE(name == " (64)" || name == " (32)") << name;
    EXPECT_EQ(facts.userSid().rfind("S-1-22-1-", 0), 0u);
    EXPECT_LE(facts.computerName().size(), 15u);
}

}  // namespace
