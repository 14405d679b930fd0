/*
 * Checks the pure connection rules: identifier and entry-name formats, localized dial and verdict
 * texts, traffic and clock display, and which line types and check replies yield a dial account.
 * It also covers list splitting, relay-line exit matching with weighted random draws,
 * report-interval parsing, and the dial-entry settings each tunnel mode and encryption choice
 * produce. Language 1 gives simplified Chinese and 2 English. Language 3 is the simplified text
 * passed through settings::ToTraditional, which the expected values rebuild piece by piece. Each
 * test calls the functions directly and depends on no other test.
 */
#include <gtest/gtest.h>

#include <map>

#include "build_settings.h"
#include "connection/connect_rules.h"
#include "connection/line_resolution.h"
#include "devbackend/scramble/scrambler.h"
#include "settings/languages.h"
#include "util/base64.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;

namespace {

// Month and day are padded to two digits, while hour 7, minute 5 and second 3 stay single, so the
// first stamp reads 03 09 7 5 3 45. The connection-id stem puts the year 2026 in front of the same
// text.
TEST(ConnectionIdentifiers, FollowTheirFormats) {
    platform::LocalDateTime t{2026, 3, 9, 7, 5, 3, 45};
    EXPECT_EQ(entryNameAt(t), "030975345");
    EXPECT_EQ(connectionIdStemAt(t), "2026030975345");
    t = {2026, 12, 31, 23, 59, 58, 5};
    // The millisecond is padded to at least two digits: 5 gives 05 here, and 123 below stays 123.
    EXPECT_EQ(entryNameAt(t), "123123595805");
    t.millisecond = 123;
    EXPECT_EQ(entryNameAt(t), "1231235958123");

    // A seeded TwisterRandom makes the draw repeatable. The id is the 13-character stem followed
    // by eight random characters, and every character must be a decimal digit.
    platform::TwisterRandom random(7);
    std::string id = connectionIdAt({2026, 3, 9, 7, 5, 3, 45}, random);
    ASSERT_EQ(id.size(), 13u + 8u);
    EXPECT_EQ(id.substr(0, 13), "2026030975345");
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
}

// Codes that share a reason share its words: 633 and 756, 720 and 1000, and 619 and 800. For
// language 3 only the Chinese parts pass through ToTraditional, and the code number stays as is.
TEST(DialErrorText, NamesTheReasonOfEachCode) {
    struct Case {
        std::uint32_t code;
        int language;
        std::string text;
    };
    const Case cases[] = {
        {691, 1, "错误：691 用户名和密码无法验证"},
        {691, 2, "Error:691 Username or password cannot be verified"},
        {930, 2, "Error:930 cannot be authenticated"},
        {619, 2, "Error:619 May your network to limit or the line fault"},
        {800, 1, "错误：800 可能您的网络有限制或此线路存在故障"},
        {633, 2, "Error:633 System fault, please open the client or restart the computer"},
        {756, 2, "Error:756 System fault, please open the client or restart the computer"},
        {720, 2, "Error:720 Unable to connect, please replace the line"},
        {1000, 1, "错误：1000 无法连接，请更换线路"},
        {691, 3,
         settings::ToTraditional("错误：") + "691 " +
             settings::ToTraditional("用户名和密码无法验证")},
    };
    // The code is streamed into any failure so a broken case can be told apart from the others.
    for (const auto& c : cases) EXPECT_EQ(RasErrorText(c.code, c.language), c.text) << c.code;
}

// The stack's own text after "错误代码" is in the interface language; a code the client has
// no words for keeps the stack's.
TEST(DialStackTexts, AreInTheInterfaceLanguage) {
    EXPECT_EQ(DialStackErrorText(868, 1, "The server name has no IPv4 address."),
              "服务器名称没有IPv4地址。");
    // In English the known code 868 gets the client's own sentence, so the stack text passed in,
    // here x, is not used.
    EXPECT_EQ(DialStackErrorText(868, 2, "x"), "The server name has no IPv4 address.");
    EXPECT_EQ(DialStackErrorText(633, 3, "x"),
              settings::ToTraditional("此电脑无法拨号：缺少PPP内核支持或拨号程序（pppd、pptp、xl2tp"
                                      "d），或端口被其他程序占用。"));
    // Code 999 has no words of its own, so the stack's sentence comes back unchanged.
    EXPECT_EQ(DialStackErrorText(999, 1, "Dial-up error 999."), "Dial-up error 999.");
}

// What the dial-up stack lacks, by name, in the interface's language.
TEST(DialStackMessage, NamesWhatIsMissingInTheInterfaceLanguage) {
    // Four checks cover the message's branches: everything missing at once, only the PPP device
    // node, and a module that could not be loaded while modprobe is present. The fourth is a check
    // with code 711 that the helper never answered, whose message names no program or module.
    platform::DialStackCheck all = platform::DialStackCheck::failed(633, "(English)");
    all.missingPrograms = {"pppd", "pptp"};
    all.packages = "ppp, pptp-linux";
    all.missingModules = {"ppp_generic", "ppp_mppe"};
    all.modprobeMissing = true;
    platform::DialStackCheck device = platform::DialStackCheck::failed(633, "(English)");
    device.missingDevice = "/dev/ppp";
    platform::DialStackCheck notLoaded = platform::DialStackCheck::failed(633, "(English)");
    notLoaded.missingModules = {"l2tp_ppp"};
    const platform::DialStackCheck unchecked =
        platform::DialStackCheck::failed(711, "cannot connect");  // the helper did not answer
    const struct {
        const platform::DialStackCheck& check;
        int language;
        std::string text;
    } cases[] = {
        {all, 1,
         "本机无法拨号：未安装 pppd、pptp（软件包 ppp, pptp-linux）；内核缺少 "
         "ppp_generic、ppp_mppe，"
         "且未安装 modprobe"},
        {all, 2,
         "This computer cannot dial: not installed: pppd, pptp (packages ppp, pptp-linux); the "
         "kernel lacks ppp_generic, ppp_mppe and modprobe is not installed"},
        {all, 3,
         settings::ToTraditional("本机无法拨号：未安装 ") + "pppd" + settings::ToTraditional("、") +
             "pptp" + settings::ToTraditional("（软件包 ") + "ppp, pptp-linux" +
             settings::ToTraditional("）；内核缺少 ") + "ppp_generic" +
             settings::ToTraditional("、") + "ppp_mppe" +
             settings::ToTraditional("，且未安装 modprobe")},
        {device, 1, "本机无法拨号：内核的 PPP 设备 /dev/ppp 不存在"},
        {notLoaded, 2,
         "This computer cannot dial: the kernel lacks l2tp_ppp and modprobe could not load it"},
        {unchecked, 1, "本机无法拨号：无法向 Norvak 网络助手查询本机能否拨号"},
    };
    // Program, package and module names stay untranslated in every language. Only the Chinese
    // words and punctuation around them pass through ToTraditional for language 3.
    for (const auto& c : cases) EXPECT_EQ(dialStackMessage(c.check, c.language), c.text);
}

TEST(TrafficDisplay, RoundsKilobytesToEvenAndDropsWholeDays) {
    // Bytes become kilobytes by dividing by 1000 with halves rounded to even: 1499 gives 1, 1500
    // (1.5) gives 2, 2500 (2.5) also gives 2, and 2501 gives 3.
    EXPECT_EQ(roundedKilobytes(1499), 1u);
    EXPECT_EQ(roundedKilobytes(1500), 2u);
    EXPECT_EQ(roundedKilobytes(2500), 2u);
    EXPECT_EQ(roundedKilobytes(2501), 3u);
    // The largest 32-bit count, 4294967.295 KB, rounds down to 4294967 without wrapping.
    EXPECT_EQ(roundedKilobytes(4294967295u), 4294967u);
    // Whole days are dropped, so 25 hours shows as 01:00:00. The 999 ms on the next line are cut
    // off, not rounded.
    EXPECT_EQ(onlineClockText(25h), "01:00:00");
    EXPECT_EQ(onlineClockText(3h + 4min + 5s + 999ms), "03:04:05");
    // The pair is printed in its own order after rounding, so {1499, 2500} shows as 1KB/2KB. Only
    // the labels change with the language.
    EXPECT_EQ(trafficText({1499, 2500}, 65s, 1), "已加速:1KB/2KB  在线时间:00:01:05");
    EXPECT_EQ(trafficText({1500, 0}, 65s, 2), "Data:2KB/0KB  Time:00:01:05");

    // onlineSeconds takes the gap in either order and truncates it, so 59.9 s gives 59.
    auto start = std::chrono::system_clock::time_point{} + 1000h;
    EXPECT_EQ(onlineSeconds(start, start + 59900ms), 59);
    EXPECT_EQ(onlineSeconds(start + 59900ms, start), 59);
}

TEST(LineTypes, DecideWhetherTheBackendIsAsked) {
    // Line type 1 keeps the user's own name.
    EXPECT_EQ(accountForLineType("1", "bob", "pw")->userName, "bob");
    // Types 3 to 7 put a fixed prefix, the type digit and a backslash before the name. They keep
    // the password and set ownPasswordDial to 1.
    for (std::string type : {"3", "4", "5", "6", "7"}) {
        auto account = accountForLineType(type, "bob", "pw");
        ASSERT_TRUE(account) << type;
        EXPECT_EQ(account->userName, "corvenlex0" + type + "\\bob");
        EXPECT_EQ(account->password, "pw");
        EXPECT_EQ(account->ownPasswordDial, 1);
    }
    // Every other type gives no account. Type 13 is refused, which shows the type is compared
    // whole rather than by its first digit.
    for (std::string type : {"2", "8", "", "13", "x"})
        EXPECT_FALSE(accountForLineType(type, "bob", "pw")) << type;
}

TEST(IpCheckReplies, GiveTheDialAccount) {
    using Kind = IpCheckAnswer::Kind;
    // The token and both separators come from build settings. The cases only join them, so their
    // actual values never matter here.
    const std::string tokenA(build::kConnectTokenA), sepB(build::kConnectSeparatorB),
        sepC(build::kConnectSeparatorC);
    // Names in a reply are Base64-encoded twice.
    auto name = [](const std::string& n) { return util::Base64Encode(util::Base64Encode(n)); };
    struct Case {
        std::string reply;
        Kind kind;
        std::string user, password;
        int own;
    };
    // An empty reply means no answer. The bare token keeps the user's own account with
    // ownPasswordDial 1, but the same token followed by CRLF is not recognised. A name, separator
    // B and a scrambled password give an issued account with ownPasswordDial 0. Any text,
    // separator C and a name keep the own password under the new name. Either separator with an
    // empty name, or no separator at all, gives noName.
    const Case cases[] = {
        {"", Kind::noAnswer, "", "", 0},
        {tokenA, Kind::account, "bob", "pw", 1},
        {tokenA + "\r\n", Kind::noName, "", "", 0},
        {name("issued") + sepB + devbackend::scrambleDialPassword("s3cret"), Kind::account,
         "issued", "s3cret", 0},
        {sepB + devbackend::scrambleDialPassword("s3cret"), Kind::noName, "", "", 0},
        {"ok" + sepC + name("named"), Kind::account, "named", "pw", 1},
        {sepC + name("named"), Kind::noName, "", "", 0},
        {"neither separator", Kind::noName, "", "", 0},
    };
    for (const auto& c : cases) {
        IpCheckAnswer answer = interpretIpCheckReply(c.reply, "bob", "pw");
        EXPECT_EQ(answer.kind, c.kind) << c.reply;
        // Only account answers carry account fields worth checking.
        if (c.kind != Kind::account) continue;
        EXPECT_EQ(answer.account.userName, c.user);
        EXPECT_EQ(answer.account.password, c.password);
        EXPECT_EQ(answer.account.ownPasswordDial, c.own);
    }
}

TEST(DelimitedItems, FollowTheListRule) {
    using V = std::vector<std::string>;
    // Items split on the given delimiter. A trailing delimiter adds an empty last item, and a
    // doubled one adds an empty middle item.
    EXPECT_EQ(delimitedItems("HK|Fast", '|'), (V{"HK", "Fast"}));
    EXPECT_EQ(delimitedItems("HK&", '&'), (V{"HK", ""}));
    EXPECT_EQ(delimitedItems("a&&b", '&'), (V{"a", "", "b"}));
    // Whitespace also separates items and leading spaces yield nothing, so two spaces followed by
    // HK Fast give exactly two items.
    EXPECT_EQ(delimitedItems("  HK Fast", '&'), (V{"HK", "Fast"}));
    // Double quotes hold an item together, delimiter included, and are removed from the item.
    EXPECT_EQ(delimitedItems("\"HK Fast|x\"|JP", '|'), (V{"HK Fast|x", "JP"}));
    // Empty text yields no items at all, not one empty item.
    EXPECT_EQ(delimitedItems("", '&'), V{});
    EXPECT_EQ(delimitedItems("香港&日本", '&'), (V{"香港", "日本"}));
}

// Builds a line value as the list stores it: scrambled address, a fixed 90% field, line type, the
// codes field and an optional relay pattern.
std::string lineValue(const std::string& address, const std::string& type, const std::string& codes,
                      const std::string& modekey = "") {
    return devbackend::scrambleLineAddress(address) + ",90%," + type + "," + codes + "," + modekey;
}

// The exits of a pattern as "address,type,protocol" repeated by weight.
std::vector<std::string> exitTexts(const service::LineListDocument& list, const std::string& key) {
    std::vector<std::string> texts;
    // Each exit is repeated by its weight, so one vector comparison checks weights and order
    // together.
    for (const auto& exit : relayExits(list, key))
        texts.insert(texts.end(), exit.weight, exitText(exit));
    return texts;
}

// Area A holds three ordinary lines and area B two relay lines with patterns. In a pattern, &
// separates groups, and | separates fragments that must all occur in a line name.
TEST(RelayLines, DrawExitsByTheirWeight) {
    service::LineListDocument list(
        "[A]\nHK-Fast-JP=" + lineValue("10.0.0.1", "2", "1|0") + "\nHK-Slow=" +
        lineValue("10.0.0.2", "1", "3|0") + "\nJP-1=" + lineValue("10.0.0.3", "2", "2|0") +
        "\n[B]\nrelay=" + lineValue("10.9.9.9", "1", "1|2", "HK|Fast&JP-") +
        "\nrelay2=" + lineValue("10.9.9.8", "1", "1|2", "Fast&JP") + "\n");
    // Group HK|Fast matches only HK-Fast-JP, because HK-Slow lacks Fast. Group JP- matches only
    // JP-1, because HK-Fast-JP ends in JP. Each exit takes its line's type and its first code as
    // protocol.
    EXPECT_EQ(exitTexts(list, "HK|Fast&JP-"),
              (std::vector<std::string>{"10.0.0.1,2,1", "10.0.0.3,2,2"}));
    // a line matching two groups counts twice; relay lines never are exits
    EXPECT_EQ(exitTexts(list, "Fast&JP"),
              (std::vector<std::string>{"10.0.0.1,2,1", "10.0.0.1,2,1", "10.0.0.3,2,2"}));
    // HK matches the two HK lines and the empty group the three ordinary ones, 5 in all. The relay
    // lines are not counted even by the empty group.
    EXPECT_EQ(exitTexts(list, "HK&").size(), 5u);  // the empty group matches every line
    EXPECT_TRUE(exitTexts(list, "HK|").empty());   // an empty fragment matches none
    // the same group repeated counts by its number
    EXPECT_EQ(
        exitTexts(list, "JP&Slow&JP&JP"),
        (std::vector<std::string>{"10.0.0.1,2,1", "10.0.0.1,2,1", "10.0.0.1,2,1", "10.0.0.2,1,3",
                                  "10.0.0.3,2,2", "10.0.0.3,2,2", "10.0.0.3,2,2"}));

    // relay2 carries Fast&JP, so HK-Fast-JP weighs 2 and JP-1 weighs 1. Over 30000 seeded draws,
    // their shares must land within 0.015 of 2/3 and 1/3.
    platform::TwisterRandom random(12345);
    std::map<std::string, int> drawn;
    const int draws = 30000;
    for (int i = 0; i < draws; ++i) {
        auto line = resolveLine(list, list.findEntry("B", "relay2")->value, random);
        ASSERT_TRUE(line);
        ++drawn[line->serverAddress];
        if (line->serverAddress == "10.0.0.1") {
            // The drawn line takes the exit's line type 2, not the relay line's type 1.
            EXPECT_EQ(line->lineType, "2");
            EXPECT_EQ(line->modeCode, "1");
        }
    }
    EXPECT_NEAR(drawn["10.0.0.1"] / double(draws), 2.0 / 3, 0.015);
    EXPECT_NEAR(drawn["10.0.0.3"] / double(draws), 1.0 / 3, 0.015);

    // A pattern that matches no line resolves to nothing.
    EXPECT_FALSE(resolveLine(list, lineValue("10.9.9.9", "1", "1|2", "Nowhere"), random));
    // an empty pattern dials the relay line itself
    auto itself = resolveLine(list, lineValue("10.9.9.9", "1", "3|2"), random);
    // The mode code comes from the first code, which is 3 here.
    EXPECT_EQ(itself->serverAddress, "10.9.9.9");
    EXPECT_EQ(itself->modeCode, "3");
}

TEST(RelayLines, HugePatternsAndRepeatedAreasStayLinear) {
    // 200,000 ordinary lines in one area, then an area of the same name (letter case
    // aside) that lookups never reach: its lines are no exits.
    std::string text = "[Big]\n";
    // All 200000 lines share one value, so the test checks counts and weights rather than which
    // line is drawn.
    const std::string value = lineValue("10.0.0.1", "2", "1|0");
    for (int i = 0; i < 200000; ++i) text += "l" + std::to_string(i) + "=" + value + "\n";
    text += "[big]\nhidden=" + lineValue("10.0.0.2", "2", "1|0") + "\n";
    service::LineListDocument list(text);
    // Every empty group matches every line of the first Big area. Each of the 200000 exits
    // therefore weighs 100001, for a total weight of 20,000,200,000, beyond the 32-bit range.
    const std::string pattern(100000, '&');  // 100,001 empty groups

    std::vector<RelayExit> exits = relayExits(list, pattern);
    // The hidden line of the second area never appears among the exits.
    ASSERT_EQ(exits.size(), 200000u);
    for (const auto& exit : {exits.front(), exits.back()}) EXPECT_EQ(exit.weight, 100001u);

    platform::TwisterRandom random(7);
    auto line = resolveLine(list, lineValue("10.9.9.9", "1", "1|2", pattern), random);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->serverAddress, "10.0.0.1");
}

TEST(LineValues, RefuseNumberFieldsThatAreNotNumbers) {
    // The stored line's mode code x is not a number, which matters only once a pattern matches
    // that line.
    service::LineListDocument list("[A]\nbad=" + lineValue("10.0.0.1", "2", "x|0") + "\n");
    platform::TwisterRandom random(1);
    // A non-numeric second code and a codes field with only one part both throw ConnectError, even
    // with no pattern to resolve.
    EXPECT_THROW(resolveLine(list, lineValue("10.0.0.1", "2", "1|y"), random), ConnectError);
    EXPECT_THROW(resolveLine(list, lineValue("10.0.0.1", "2", "1"), random), ConnectError);
    // The pattern bad matches the broken stored line, so listing the exits throws.
    EXPECT_THROW(relayExits(list, "bad"), ConnectError);
    // Mode code 4 resolves, but to an empty modeCode.
    EXPECT_EQ(resolveLine(list, lineValue("10.0.0.1", "2", "4|0"), random)->modeCode, "");
}

// Text is read as a bare or plus-signed decimal up to 2147483647 ms, and values from 1 to 14999
// rise to 15000. Empty, non-numeric, zero, negative, space-led and out-of-range text all fall back
// to 218000 ms.
TEST(ReportInterval, FallsBackWhenNotAPositiveNumberAndNeverRunsUnder15Seconds) {
    const std::pair<std::string, std::chrono::milliseconds> cases[] = {
        {"60000", 60000ms},
        {"+60000", 60000ms},
        {"15000", 15000ms},
        {"1", 15000ms},
        {"14999", 15000ms},
        {"2147483647", 2147483647ms},
        {"", 218000ms},
        {"abc", 218000ms},
        {"0", 218000ms},
        {"-5", 218000ms},
        {"-1", 218000ms},
        {" 1000", 218000ms},
        {"99999999999", 218000ms},
        {"2147483648", 218000ms},
        {"-", 218000ms},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(statusReportIntervalOf(text), expected) << text;
}

TEST(Verdicts, MatchWholeTokensOnly) {
    // Each status token maps to its verdict only on an exact match. A trailing newline or empty
    // text gives none.
    EXPECT_EQ(verdictOf(std::string(build::kStatusTokenA)), Verdict::tooManyComputers);
    EXPECT_EQ(verdictOf(std::string(build::kStatusTokenB)), Verdict::expired);
    EXPECT_EQ(verdictOf(std::string(build::kStatusTokenC)), Verdict::timeUsedUp);
    EXPECT_EQ(verdictOf(std::string(build::kStatusTokenB) + "\n"), Verdict::none);
    EXPECT_EQ(verdictOf(""), Verdict::none);
    // Verdict messages follow the language, as the dial texts do.
    EXPECT_EQ(verdictMessage(Verdict::expired, 2),
              "This account has expired, please recharge in time to use");
    EXPECT_EQ(verdictMessage(Verdict::expired, 1), "您的帐户已经已过期，请充值后再试");
    EXPECT_EQ(verdictMessage(Verdict::expired, 3),
              settings::ToTraditional("您的帐户已过期，请充值后再试"));
    EXPECT_EQ(verdictMessage(Verdict::timeUsedUp, 3),
              settings::ToTraditional("您的帐户使用时间已用完，请充值后再试"));
}

TEST(DialEntries, CarryTheModeAndEncryptionSet) {
    // Mode one with language 2 gives the English PPTP device and strategy 2. Strong encryption
    // means type 2 with MS-CHAP v2 as the only authentication allowed, and the server address goes
    // into localPhoneNumber.
    auto strong = entryFor(TunnelMode::one, 2, "10.0.0.1");
    applyEncryption(strong, true);
    EXPECT_EQ(strong.deviceName, "WAN Miniport (PPTP)");
    EXPECT_EQ(strong.vpnStrategy, 2);
    EXPECT_EQ(strong.encryptionType, 2);
    EXPECT_FALSE(strong.requirePap || strong.requireChap || strong.requireMsChap);
    EXPECT_TRUE(strong.requireMsChap2);
    EXPECT_EQ(strong.localPhoneNumber, "10.0.0.1");

    // Mode two with language 1 gives the Chinese L2TP device and strategy 3. Optional encryption
    // means type 3 with every authentication protocol and data encryption required.
    auto optional = entryFor(TunnelMode::two, 1, "10.0.0.1");
    applyEncryption(optional, false);
    EXPECT_EQ(optional.deviceName, "WAN 微型端口 (L2TP)");
    EXPECT_EQ(optional.vpnStrategy, 3);
    EXPECT_EQ(optional.encryptionType, 3);
    EXPECT_TRUE(optional.requirePap && optional.requireChap && optional.requireMsChap &&
                optional.requireMsChap2 && optional.requireDataEncryption);
    // For language 3, deviceNameFor passes the Chinese device name through ToTraditional.
    EXPECT_EQ(deviceNameFor(TunnelMode::one, 3), settings::ToTraditional("WAN 微型端口 (PPTP)"));

    // The entry-failure text starts with its heading and lists numbered steps separated by blank
    // lines.
    std::string message = entryFailureMessage(1);
    EXPECT_EQ(message.find("无法建立连接"), 0u);
    EXPECT_NE(message.find("再选择\"安全\",添加SYSTEM"), std::string::npos);
    EXPECT_NE(message.find("\r\n\r\n6、关闭客户端后重新打开"), std::string::npos);
}

}  // namespace
