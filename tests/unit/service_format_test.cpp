/*
 * Checks the client's service-side text formats: form-value and form-body encoding, endpoint path
 * variants and URLs, the sectioned line list document and the comma-separated line value, address
 * and password descrambling, and the interval field of a node-check reply. Descrambling is tested
 * by pairing each scrambler from the devbackend namespace with the matching decoder and expecting
 * the input back. The tests share no state; each builds its own input and checks the exact output.
 */
#include <gtest/gtest.h>

#include <random>

#include "devbackend/scramble/scrambler.h"
#include "service/descramble.h"
#include "service/endpoints.h"
#include "service/form_post.h"
#include "service/line_list.h"
#include "service/line_record.h"
#include "service/login_exchange.h"

using namespace norvak::service;

namespace {

// A raw value and the exact text encodeFormValue must return for it.
struct EncodingCase {
    std::string value;
    std::string encoded;
};

class FormEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(FormEncoding, EncodesValuesAsTheBackendReadsThem) {
    EXPECT_EQ(encodeFormValue(GetParam().value), GetParam().encoded);
}

// Works by code point. A character from 33 to 128 passes as is, unless it is one of * # % < > [ ]
// & = +. Anything else becomes %XX, in upper-case hex, for each of its UTF-8 bytes. So U+0080
// stays as its two raw bytes while U+0081 becomes %C2%81, and a byte that starts no valid
// character is escaped alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormEncoding,
    testing::Values(EncodingCase{"bob", "bob"}, EncodingCase{"pa ss", "pa%20ss"},
                    EncodingCase{"a&b", "a%26b"}, EncodingCase{"a=b", "a%3Db"},
                    EncodingCase{"a+b", "a%2Bb"},
                    EncodingCase{"*#%<> []", "%2A%23%25%3C%3E%20%5B%5D"},
                    EncodingCase{"!\"$'(),-./:;?@\\^_`{|}~", "!\"$'(),-./:;?@\\^_`{|}~"},
                    EncodingCase{"\t\n", "%09%0A"}, EncodingCase{"\x7f", "\x7f"},
                    // U+0080 is inside 33..128 and goes unchanged; U+0081 does not
                    EncodingCase{"\xc2\x80", "\xc2\x80"}, EncodingCase{"\xc2\x81", "%C2%81"},
                    EncodingCase{"é", "%C3%A9"}, EncodingCase{"北京", "%E5%8C%97%E4%BA%AC"},
                    EncodingCase{"😀", "%F0%9F%98%80"},
                    // a stray byte is encoded on its own
                    EncodingCase{"a\xff", "a%FF"}, EncodingCase{"", ""}));

// Fields are joined in the given order as name=value separated by '&', with values encoded by the
// form rules. An empty value still writes its name and '='.
TEST(FormEncoding, BodyKeepsFieldOrderAndNames) {
    FormFields fields{{"UserID", "bob"}, {"Upassword", "a&b c"}, {"empty", ""}};
    EXPECT_EQ(encodeFormBody(fields), "UserID=bob&Upassword=a%26b%20c&empty=");
}

// Languages 0 and 1 both give the base path, while 2 and 3 add _en and _tw before .php.
// lineListQuery joins its two parameters with a doubled '&' and form-encodes the user name.
TEST(Endpoints, LanguageVariantsAndUrls) {
    std::string_view path = paths::kUserCheck;
    EXPECT_EQ(languageVariant(path, 0), "/sysadmin/useradmin/userchecknorvak02.php");
    EXPECT_EQ(languageVariant(path, 1), "/sysadmin/useradmin/userchecknorvak02.php");
    EXPECT_EQ(languageVariant(path, 2), "/sysadmin/useradmin/userchecknorvak02_en.php");
    EXPECT_EQ(languageVariant(path, 3), "/sysadmin/useradmin/userchecknorvak02_tw.php");
    EXPECT_EQ(hostUrl("h:8006", "/x.php"), "http://h:8006/x.php");
    EXPECT_EQ(lineListQuery("69617e68", "bob"), "?viewstr=69617e68&&viewuser=bob");
    EXPECT_EQ(lineListQuery("k", "a b&c"), "?viewstr=k&&viewuser=a%20b%26c");
}

// Comment lines, lines before the first header, lines without '=' and blank lines are ignored.
// Names and values are trimmed, section names lose padding inside the brackets, and CRLF endings
// are accepted. A header matching an earlier one only by case still starts a new area, which is
// why three areas are counted.
TEST(LineListDocument, ReadsAreasAndEntriesInOrder) {
    LineListDocument doc(
        "; comment\n"
        "before=ignored\n"
        "[Area A]\r\n"
        "x=addr,98%,1,1|0,\n"
        "y=\n"
        "no separator here\n"
        "  name = value  \n"
        "\n"
        "[ Area B ]\n"
        "X=second x\n"
        "[area a]\n"
        "z=dup area\n");
    ASSERT_EQ(doc.areas().size(), 3u);
    EXPECT_EQ(doc.areas()[0].name, "Area A");
    EXPECT_EQ(doc.areas()[1].name, "Area B");
    const auto& entries = doc.areas()[0].entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "x");
    EXPECT_EQ(entries[1].name, "y");
    EXPECT_EQ(entries[1].value, "");
    EXPECT_EQ(entries[2].name, "name");
    EXPECT_EQ(entries[2].value, "value");

    // lookups ignore case and find the first of duplicates
    EXPECT_EQ(doc.findArea("AREA A"), &doc.areas()[0]);
    ASSERT_NE(doc.findEntry("area b", "x"), nullptr);
    EXPECT_EQ(doc.findEntry("area b", "x")->value, "second x");
    EXPECT_EQ(doc.findEntry("Area A", "missing"), nullptr);
    EXPECT_EQ(doc.findEntry("Nowhere", "x"), nullptr);

    // Loading again replaces the earlier contents, and an empty text leaves no areas.
    doc.load("");
    EXPECT_TRUE(doc.empty());
}

// The value splits on commas into address, online rate, mark number, a status|mode pair and mode
// key, with the address decoded. Delay is not part of the value and reads NA, and losttimes starts
// at 0.
TEST(ParseLineValue, FillsTheRecordFromTheFiveFields) {
    std::string address = norvak::devbackend::scrambleLineAddress("127.0.0.9");
    ps x = ParseLineValue("x", address + ",98%,1,1|0,");
    EXPECT_EQ(x.ip(), "127.0.0.9");
    EXPECT_EQ(x.name(), "x");
    EXPECT_EQ(x.delay(), "NA");
    EXPECT_EQ(x.onlinerate(), "98%");
    EXPECT_EQ(x.marknum(), "1");
    EXPECT_EQ(x.l2tpstatus(), "1");
    EXPECT_EQ(x.mode(), "0");
    EXPECT_EQ(x.modekey(), "");
    EXPECT_EQ(x.losttimes(), 0);

    // an empty field in the middle moves the later ones forward
    ps collapsed = ParseLineValue("c", address + ",,1,1|0,");
    EXPECT_EQ(collapsed.onlinerate(), "1");
    // With the rate field gone, '1' becomes the rate and '1|0' becomes the mark number, leaving
    // status and mode empty.
    EXPECT_EQ(collapsed.marknum(), "1|0");
    EXPECT_EQ(collapsed.l2tpstatus(), "");
    EXPECT_EQ(collapsed.mode(), "");

    ps relay = ParseLineValue("r", address + ",50%,2,3|2,HK|Fast&JP");
    EXPECT_EQ(relay.mode(), "2");
    EXPECT_EQ(relay.modekey(), "HK|Fast&JP");

    // A value holding only the address still decodes it; every later field is empty.
    ps shortValue = ParseLineValue("s", address);
    EXPECT_EQ(shortValue.ip(), "127.0.0.9");
    EXPECT_EQ(shortValue.marknum(), "");
}

// With segment length 3, the first two 3-byte segments swap places. When the text is shorter, the
// second segment is whatever follows the first, so "abcde" gives "deabc". Text of 3 bytes or fewer
// comes back unchanged.
TEST(Descrambling, SwapTakesWhatTheTextHas) {
    EXPECT_EQ(swapLeadingSegments("abcdefgh", 3), "defabcgh");
    EXPECT_EQ(swapLeadingSegments("abcde", 3), "deabc");
    EXPECT_EQ(swapLeadingSegments("abc", 3), "abc");
    EXPECT_EQ(swapLeadingSegments("", 3), "");
}

TEST(Descrambling, RoundTripsOverRandomAddressesAndPasswords) {
    // A fixed seed makes every run try the same 2000 inputs.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> octet(0, 255), length(0, 40), byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        std::string address = std::to_string(octet(random)) + "." + std::to_string(octet(random)) +
                              "." + std::to_string(octet(random)) + "." +
                              std::to_string(octet(random));
        EXPECT_EQ(DecodeLineAddress(norvak::devbackend::scrambleLineAddress(address)), address);

        std::string password;
        for (int k = length(random); k > 0; --k)
            password.push_back(static_cast<char>(byte(random)));
        EXPECT_EQ(DecodeDialPassword(norvak::devbackend::scrambleDialPassword(password)), password);
        // The address scrambler is also round-tripped on arbitrary bytes, not only on dotted
        // addresses.
        EXPECT_EQ(DecodeLineAddress(norvak::devbackend::scrambleLineAddress(password)), password);
    }
    // Lengths from zero to three bytes and a multi-byte text are checked on their own.
    for (std::string text : {"", "a", "ab", "abc", "密码"}) {
        EXPECT_EQ(DecodeDialPassword(norvak::devbackend::scrambleDialPassword(text)), text);
        EXPECT_EQ(DecodeLineAddress(norvak::devbackend::scrambleLineAddress(text)), text);
    }
}

// Only that decoding returns without failing is checked; the results are discarded.
TEST(Descrambling, GarbageGivesSomeTextWithoutFailing) {
    for (std::string text :
         std::vector<std::string>{"", "=", "==", "!!!!", "\xff\xfe", "a", std::string(1000, 'z')}) {
        (void)DecodeLineAddress(text);
        (void)DecodeDialPassword(text);
    }
}

}  // namespace

// The interval is the fourth dash-separated part of the second '|' field. A minus sign right after
// the separator, which a plain split on '-' would leave as an empty part, stays with the number,
// and so does a '+'. A field with only three parts gives an empty interval.
TEST(NodeCheckReplyInterval, KeepsTheSignThatTheSplitWouldDrop) {
    const std::pair<std::string, std::string> cases[] = {
        {"a-b|2.1-1-x-218000|h:1|(u)|z", "218000"}, {"a-b|2.1-1-x--1|h:1|(u)|z", "-1"},
        {"a-b|2.1-1-x--15000|h:1|(u)|z", "-15000"}, {"a-b|2.1-1-x-+1|h:1|(u)|z", "+1"},
        {"a-b|2.0-1-1-1|h:1|(u)|z", "1"},           {"a-b|2.1-1-x|h:1|(u)|z", ""},
    };
    for (const auto& [reply, interval] : cases)
        EXPECT_EQ(parseNodeCheckReply(reply).statusReportInterval, interval) << reply;
}
