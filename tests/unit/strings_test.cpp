/*
 * Unit tests for the text helpers (five- and ten-slot splits, replacing, trimming, Base64 and
 * byte-limited labels) and for the strings holder, whose SplitFive and ReplaceText work on its
 * current text. The split and Base64 tests are parameterised, each case pairing an input with its
 * exact expected result.
 */
#include <gtest/gtest.h>

#include "holders/text_holder.h"
#include "util/base64.h"
#include "util/label_text.h"
#include "util/strings.h"

using namespace norvak::util;
using norvak::holders::strings;

namespace {

struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;  // the filled slots; the rest must be empty
};

class SplitRule : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitRule, FillsSlotsByTheBackendsRule) {
    const SplitCase& c = GetParam();
    SplitTenResult ten = splitTen(c.text, c.separator);
    for (std::size_t i = 0; i < ten.size(); ++i)
        EXPECT_EQ(ten[i], i < c.pieces.size() ? c.pieces[i] : "") << "slot " << i;
    SplitFiveResult five = splitFive(c.text, c.separator);
    // The five-slot split must equal the first five slots of the ten-slot one, so both follow one
    // rule.
    for (std::size_t i = 0; i < five.size(); ++i) EXPECT_EQ(five[i], ten[i]) << "slot " << i;
}

// Empty pieces from a leading or doubled separator are dropped ("a||c" gives a, c), but a trailing
// one leaves an empty last piece ("a|" gives a and ""); "SEP" splits only as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitRule,
    testing::Values(SplitCase{"a|b|c", "|", {"a", "b", "c"}}, SplitCase{"a||c", "|", {"a", "c"}},
                    SplitCase{"|a", "|", {"a"}}, SplitCase{"a|", "|", {"a", ""}},
                    SplitCase{"abc", "|", {"abc"}}, SplitCase{"", "|", {""}},
                    SplitCase{"1.2.3.4-5.6.7.8", "-", {"1.2.3.4", "5.6.7.8"}},
                    SplitCase{"(abc)", "(", {"abc)"}}, SplitCase{"abc)", ")", {"abc", ""}},
                    SplitCase{"xSEPySEPSEPz", "SEP", {"x", "y", "z"}}));

// Eight pieces: the five slots keep 1 to 5 and drop the rest, while the ten slots hold all eight
// and leave slot 8 empty.
TEST(SplitRule, FiveSlotsKeepOnlyTheFirstFivePieces) {
    SplitFiveResult five = splitFive("1|2|3|4|5|6|7|8", "|");
    EXPECT_EQ(five, (SplitFiveResult{"1", "2", "3", "4", "5"}));
    SplitTenResult ten = splitTen("1|2|3|4|5|6|7|8", "|");
    EXPECT_EQ(ten[7], "8");
    EXPECT_EQ(ten[8], "");
}

TEST(SplitRule, HolderSplitsItsCurrentText) {
    strings holder;
    holder.SetText("a-b");
    // Every slot starts as "x", so the result shows SplitFive overwrites unused slots with empty
    // text.
    SplitFiveResult out{"x", "x", "x", "x", "x"};
    holder.SplitFive("-", out);
    EXPECT_EQ(out, (SplitFiveResult{"a", "b", "", "", ""}));
}

TEST(ReplaceText, FirstAllAndIgnoringCase) {
    EXPECT_EQ(replaceText("a b c", " ", "", {.replaceAll = true}), "abc");
    // Default options replace only the first match and match case, so the "A" below is left alone.
    EXPECT_EQ(replaceText("a b c", " ", "", {}), "ab c");
    EXPECT_EQ(replaceText("xAx", "a", "-", {}), "xAx");
    EXPECT_EQ(replaceText("xAxa", "a", "-", {.replaceAll = true, .ignoreCase = true}), "x-x-");

    strings holder;
    holder.SetText("1 2");
    // With false the result is only returned and the held text stays; with true it is stored.
    EXPECT_EQ(holder.ReplaceText(" ", "", false, {.replaceAll = true}), "12");
    EXPECT_EQ(holder.GetText(), "1 2");
    holder.ReplaceText(" ", "", true, {});
    EXPECT_EQ(holder.GetText(), "12");
}

TEST(Trimmed, DropsBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(trimmed(" \t bob \r\n"), "bob");
    EXPECT_EQ(trimmed("a b"), "a b");
    EXPECT_EQ(trimmed("   "), "");
    EXPECT_EQ(trimmed(" 中文 "), "中文");
}

struct Base64Case {
    const char* encoded;
    std::string decoded;
};

class Base64Decoding : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decoding, GivesTheBytes) {
    EXPECT_EQ(Base64Decode(GetParam().encoded), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Base64Decoding,
    testing::Values(Base64Case{"", ""}, Base64Case{"Zg==", "f"}, Base64Case{"Zm8=", "fo"},
                    Base64Case{"Zm9v", "foo"}, Base64Case{"Zm9vYg==", "foob"},
                    Base64Case{"Zm9vYmE=", "fooba"}, Base64Case{"Zm9vYmFy", "foobar"},
                    // without padding: the partial group still gives its bytes
                    Base64Case{"Zm9vYg", "foob"}, Base64Case{"Zm9vYmE", "fooba"},
                    // a single left-over character after the last group is ignored
                    Base64Case{"Zm9vY", "foo"}, Base64Case{"Zm9vYmFyZ", "foobar"},
                    // bytes above 127 stay single characters
                    Base64Case{"/w==", std::string("\xff")}, Base64Case{"5Lit", "\xe4\xb8\xad"}));

TEST(Base64, EncodeDecodeRoundTripOverAllLengths) {
    std::string bytes;
    // The length is checked before each push, so lengths 0 to 299 are covered, and i * 37 cast to
    // char yields byte values above 127 too.
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << "length " << i;
        bytes.push_back(static_cast<char>(i * 37));
    }
}

TEST(LabelText, KeepsWhatFitsAndCutsTheRestAtACharacter) {
    // The ellipsis takes three bytes of the limit: "abcdefghij" in 9 keeps six letters plus it,
    // "ab有效期" in 7 cannot fit "有" (2 + 3 + 3 = 8) and gives "ab…", and "abc" in 2 has no room even
    // for the ellipsis.
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::string label;
    } cases[] = {
        {"有效期至2027-12-31", 64, "有效期至2027-12-31"},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghij", 9, "abcdef…"},
        // "有" is 3 bytes: a cut inside it moves back to its start.
        {"ab有效期", 7, "ab…"},
        {"ab有效期", 8, "ab有…"},
        {"abc", 2, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.maxBytes));
        const std::string label = labelText(c.text, c.maxBytes);
        EXPECT_EQ(label, c.label);
        EXPECT_LE(label.size(), c.maxBytes);
    }
    // Fifteen MiB of ASCII under the default limit comes back exactly kMaxLabelTextBytes long.
    const std::string huge(15 * 1024 * 1024, 'x');
    EXPECT_EQ(labelText(huge).size(), kMaxLabelTextBytes);
}

}  // namespace
