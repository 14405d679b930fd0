// Sort keys, the header sort sequence, stability and the cell colours of the line tree.
#include <gtest/gtest.h>

#include <QPersistentModelIndex>

#include "lines/line_colours.h"
#include "lines/line_order.h"
#include "lines/line_tree_model.h"
#include "settings/languages.h"

namespace norvak::lines {
namespace {

// Builds a record with only a name, a delay and an optional rate; all other fields keep their
// defaults.
service::ps line(const std::string& name, const std::string& delay,
                 const std::string& onlinerate = "") {
    service::ps record;
    record.setName(name);
    record.setDelay(delay);
    record.setOnlinerate(onlinerate);
    return record;
}

std::vector<std::string> names(const LineTreeModel& model) {
    std::vector<std::string> result;
    for (int row = 0; row < model.lineCount(); ++row) result.emplace_back(model.line(row).name());
    return result;
}

// Decimal integers, with an optional sign, map to their value. Every other delay maps to
// kUnmeasuredDelayKey: text, empty strings, surrounding spaces, and an eleven-digit number.
TEST(LineOrder, DelayKeyReadsDecimalIntegersAndPutsEverythingElseLast) {
    const struct {
        const char* delay;
        std::int64_t key;
    } cases[] = {{"0", 0},
                 {"31", 31},
                 {"-5", -5},
                 {"+7", 7},
                 {"NA", kUnmeasuredDelayKey},
                 {"超时", kUnmeasuredDelayKey},
                 {"禁ping", kUnmeasuredDelayKey},
                 {"Unknown", kUnmeasuredDelayKey},
                 {"", kUnmeasuredDelayKey},
                 {" 5", kUnmeasuredDelayKey},
                 {"5 ", kUnmeasuredDelayKey},
                 {"99999999999", kUnmeasuredDelayKey}};
    for (const auto& c : cases) EXPECT_EQ(delayKey(c.delay), c.key) << c.delay;
}

TEST(LineOrder, HeaderClicksOnDelaySortDescendingFirstThenAscending) {
    LineTreeModel model;
    model.setLines({line("a", "120"), line("b", "NA"), line("c", "35"), line("d", "NA"),
                    line("e", "300"), line("f", "35")});
    std::vector<std::pair<int, bool>> told;
    // The listener gets one (column, ascending) pair per click. The pairs below show that
    // kDelayColumn is 1 here.
    model.setSortStateListener(
        [&](int column, bool ascending) { told.emplace_back(column, ascending); });

    // The first click sorts descending, so unmeasured delays come first as the slowest. c and f,
    // both 35, keep their input order.
    model.headerClick(kDelayColumn);
    EXPECT_FALSE(model.sortAscending());
    // Unmeasured first, then slowest to fastest; equal values keep their order.
    EXPECT_EQ(names(model), (std::vector<std::string>{"b", "d", "e", "a", "c", "f"}));

    // The second click sorts ascending. Ties still keep input order rather than being reversed, so
    // c stays before f and b before d.
    model.headerClick(kDelayColumn);
    EXPECT_TRUE(model.sortAscending());
    EXPECT_EQ(names(model), (std::vector<std::string>{"c", "f", "a", "e", "b", "d"}));
    EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{1, false}, {1, true}}));
}

// Names are compared as UTF-16 code units: 'B' (0x42) comes before 'a' (0x61). U+1F600 begins with
// surrogate 0xD83D, which is below 0xFF01, although its UTF-8 lead byte 0xF0 is above 0xEF.
TEST(LineOrder, TextColumnsCompareUtf16CodeUnitsCaseSensitive) {
    LineTreeModel model;
    // UTF-16 puts a surrogate pair (U+1F600) before U+FF01; UTF-8 byte order would not.
    model.setLines({line("\xEF\xBC\x81y", "1"), line("a", "1"), line("\xF0\x9F\x98\x80x", "1"),
                    line("B", "1")});
    // The sort state is set to descending on the name column, so the click below gives the
    // ascending order that is checked.
    model.setSortState(kNameColumn, false);
    model.headerClick(kNameColumn);
    EXPECT_EQ(names(model),
              (std::vector<std::string>{"B", "a", "\xF0\x9F\x98\x80x", "\xEF\xBC\x81y"}));

    LineTreeModel rates;
    // Rates are compared as text: "100%" is below "98%" because '1' is below '9'. A descending
    // sort therefore puts the two 98% lines first, x before z.
    rates.setLines({line("x", "1", "98%"), line("y", "1", "100%"), line("z", "1", "98%")});
    rates.sortBy(kOnlineRateColumn, false);
    EXPECT_EQ(names(rates), (std::vector<std::string>{"x", "z", "y"}));
}

TEST(LineOrder, SortKeepsPersistentIndexesAndIdsOnTheirRecords) {
    LineTreeModel model;
    model.setLines({line("slow", "400"), line("fast", "10"), line("mid", "100")});
    const LineId slowId = model.lineId(0);
    // A persistent index on row 0 must follow the "slow" record to row 2 after the sort, and so
    // must its id.
    QPersistentModelIndex focused(model.index(0, 1));

    model.sortBy(kDelayColumn, true);
    ASSERT_TRUE(focused.isValid());
    EXPECT_EQ(focused.row(), 2);
    EXPECT_EQ(model.rowOf(slowId), 2);
    EXPECT_EQ(model.sortColumn(), kDelayColumn);  // a sort without a click keeps the header
    EXPECT_TRUE(model.sortAscending());

    // Writes "7" into column 1 of row 2. With true the record's losttimes becomes 1.
    model.setDelay(2, "7", true);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "7");
    EXPECT_EQ(model.line(2).losttimes(), 1);

    // Refilling issues new ids, so even a record with the same name does not keep its old id.
    model.setLines({line("slow", "400")});
    EXPECT_FALSE(model.rowOf(slowId).has_value()) << "ids of a refilled tree are new";
}

// Fill colours by delay band: up to 200, 201–250, 251–300, and above 300. "abc" gets the lowest
// band's colour. NA has no fill unless focused, when it takes the focus colour. Timeout, blocked
// and Unknown are always grey, also in traditional script and when focused. A numeric delay keeps
// its band colour when focused.
TEST(LineColours, FillByDelayAndFocus) {
    const std::optional<Rgb> none;
    const Rgb focus{100, 200, 255}, grey{164, 162, 165};
    const struct {
        std::string delay;
        bool focused;
        std::optional<Rgb> fill;
    } cases[] = {
        {"0", false, Rgb{170, 255, 155}},
        {"200", false, Rgb{170, 255, 155}},
        {"201", false, Rgb{200, 255, 150}},
        {"250", false, Rgb{200, 255, 150}},
        {"251", false, Rgb{225, 255, 140}},
        {"253", false, Rgb{225, 255, 140}},
        {"300", false, Rgb{225, 255, 140}},
        {"301", false, Rgb{240, 255, 140}},
        {"abc", false, Rgb{170, 255, 155}},
        {"NA", false, none},
        {"NA", true, focus},
        {"253", true, Rgb{225, 255, 140}},
        {"超时", false, grey},
        {settings::ToTraditional("超时"), false, grey},
        {"禁ping", false, grey},
        {"Unknown", true, grey},
    };
    for (const auto& c : cases) {
        const CellLook look = cellLook(c.delay, c.focused);
        EXPECT_EQ(look.fill, c.fill) << c.delay << (c.focused ? " focused" : "");
        // Bold blue text depends only on focus, in every case.
        EXPECT_EQ(look.boldBlueText, c.focused) << c.delay;
    }
}

}  // namespace
}  // namespace norvak::lines
