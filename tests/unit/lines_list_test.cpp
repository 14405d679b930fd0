// The line list view: area build and saved selection, area clicks, search, tree clicks,
// the copy command and the refresh rebuild, against a fake window and an in-memory
// registry.
#include <gtest/gtest.h>

#include <map>

#include "lines/line_list_controller.h"
#include "platform/sim/memory_registry.h"
#include "service/client_state.h"
#include "settings/settings_store.h"

namespace norvak::lines {
namespace {

using platform::RegistryRoot;

// Records every call the controller makes so that tests can read the results back. Each index
// setter turns an index outside the current items into -1, the same value as no selection. For
// example, setLineIndex(9) on seven lines gives -1, and the "line beyond the list" case depends on
// this.
class FakeLineListView : public LineListView {
  public:
    void setAreaItems(const std::vector<std::string>& names) override {
        areaItems = names;
        // Filling the items clears the selection, so the controller has to set an index after it
        // fills the list.
        areaIndexValue = -1;
    }
    void setAreaIndex(int index) override {
        areaIndexValue = index >= 0 && index < static_cast<int>(areaItems.size()) ? index : -1;
    }
    int areaIndex() const override { return areaIndexValue; }
    void setAreaTitles(const std::vector<std::string>& names) override {
        titles = names;
        // Each new title starts as Regular and only becomes bold through setAreaTitleStyle.
        styles.assign(names.size(), AreaTitleStyle::Regular);
    }
    void setAreaTitleStyle(int title, AreaTitleStyle style) override {
        // at() throws when the title index is past the listed titles, so styling a title that was
        // never listed fails the test.
        styles.at(static_cast<std::size_t>(title)) = style;
    }
    void setLineItems(const std::vector<std::string>& names) override {
        lineItems = names;
        lineIndexValue = -1;
    }
    void setLineIndex(int index) override {
        lineIndexValue = index >= 0 && index < static_cast<int>(lineItems.size()) ? index : -1;
    }
    int lineIndex() const override { return lineIndexValue; }
    // Counts focus requests, so a test can see how many times the selector got the focus.
    void focusLineSelector() override { ++lineSelectorFocused; }
    std::string searchText() const override { return search; }
    void setSearchText(const std::string& text) override { search = text; }
    int focusedRow() const override { return focused; }
    void setFocusedRow(int row) override { focused = row; }
    void setLineLabel(const std::string& text) override { lineLabel = text; }
    void showInformation(const std::string& text) override { information.push_back(text); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void copyToClipboard(const std::string& text) override { clipboard = text; }

    // Gives the name of the selected line, or an empty string when nothing is selected, so tests
    // can compare names instead of indexes.
    std::string lineText() const {
        return lineIndexValue < 0 ? "" : lineItems[static_cast<std::size_t>(lineIndexValue)];
    }

    // The fields are public: tests seed search and focused before a call and read the rest
    // afterwards.
    std::vector<std::string> areaItems, titles, lineItems, information, messages;
    std::vector<AreaTitleStyle> styles;
    int areaIndexValue = -1, lineIndexValue = -1, focused = -1, lineSelectorFocused = 0;
    std::string search, lineLabel, clipboard;
};

// Five areas in order A, B, C, Empty, Search, at indexes 0 to 4 in the tests. A-3 has an empty
// value, so it is listed in the selector but not in the tree. Empty has no lines. Search mixes HK
// and hk to test case sensitivity. The C lines have rates 1% to 7%, so a descending rate sort
// reverses them.
const char* kDocument =
    "[Area A]\nA-1=v,98%,1,1|0,\nA-2=v,97%,1,1|0,\nA-3=\n"
    "[Area B]\nB-1=v,90%,1,1|0,\nB-2=v,91%,1,1|0,\n"
    "[Area C]\nC-1=v,1%,1,1|0,\nC-2=v,2%,1,1|0,\nC-3=v,3%,1,1|0,\nC-4=v,4%,1,1|0,\n"
    "C-5=v,5%,1,1|0,\nC-6=v,6%,1,1|0,\nC-7=v,7%,1,1|0,\n"
    "[Empty]\n"
    "[Search]\nHK-1=v,1%,1,1|0,\nhk-2=v,1%,1,1|0,\nJP-1=v,1%,1,1|0,\n";

// One controller wired to an in-memory registry, a settings store, a tree model and the fake view.
// The lambda reads speedTestRunning on each call, so a test can switch it on after construction.
class LineListTest : public ::testing::Test {
  protected:
    // The store is built from registry, settings and state, which are declared before it. The line
    // list is loaded only after the controller is built, and before any test calls initialiseView.
    LineListTest()
        : store(registry, settings, state.UiLanguage),
          controller(state, store, vt1, view, [this] { return speedTestRunning; }) {
        state.lineList.load(kDocument);
    }

    // Writes the area and line indexes as text under the two keys a restarted controller reads
    // back, so tests can also store values that do not parse as numbers.
    void save(const std::string& area, const std::string& line) {
        registry.writeText(RegistryRoot::LocalMachine, "SOFTWARE\\norvakredovi", "AREACombobox2",
                           area);
        registry.writeText(RegistryRoot::LocalMachine, "SOFTWARE\\norvakredovi", "IPCombobox2",
                           line);
    }

    // Lists the tree rows in display order; this can differ from view.lineItems because lines
    // without a value are left out of the tree.
    std::vector<std::string> treeNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < vt1.lineCount(); ++row) names.emplace_back(vt1.line(row).name());
        return names;
    }

    service::ClientState state;
    platform::MemoryRegistry registry;
    settings::ClientSettings settings;
    settings::SettingsStore store;
    LineTreeModel vt1;
    FakeLineListView view;
    bool speedTestRunning = false;
    // Declared last because members are built in declaration order and the controller takes
    // references to all the members above it.
    LineListController controller;
};

TEST_F(LineListTest, InitialisationRestoresTheSavedSelection) {
    // Each case gives a saved pair, the expected area and line indexes, the tree row count and the
    // label. If nothing is saved, or the values are -1, empty or a non-number, the view falls back
    // to area A with line A-1. Area "9" is past the five areas, so no area is selected and the
    // label is only its prefix. Line "9" in area 1 leaves the line at -1. A non-numeric line
    // resets the area to 0 as well.
    const struct {
        const char* name;
        std::optional<std::pair<std::string, std::string>> saved;
        int area;
        int line;
        int treeRows;
        std::string label;
    } cases[] = {
        {"nothing saved", std::nullopt, 0, 0, 2, "当前节点：A-1"},
        {"third area, sixth line", std::pair{"2", "5"}, 2, 5, 7, "当前节点：C-6"},
        {"minus one", std::pair{"-1", "-1"}, 0, 0, 2, "当前节点：A-1"},
        {"empty texts", std::pair{"", ""}, 0, 0, 2, "当前节点：A-1"},
        {"area beyond the list", std::pair{"9", "0"}, -1, -1, 0, "当前节点："},
        {"line beyond the list", std::pair{"1", "9"}, 1, -1, 2, "当前节点："},
        {"not a number: first area", std::pair{"x", "1"}, 0, 0, 2, "当前节点：A-1"},
        {"line not a number", std::pair{"1", "y"}, 0, 0, 2, "当前节点：A-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own registry, store, view, tree and controller, so no selection
        // carries over; only the loaded state and the settings are shared.
        platform::MemoryRegistry fresh;
        settings::SettingsStore freshStore(fresh, settings, state.UiLanguage);
        FakeLineListView freshView;
        LineTreeModel tree;
        LineListController fresh_controller(state, freshStore, tree, freshView,
                                            [] { return false; });
        if (c.saved) {
            fresh.writeText(RegistryRoot::LocalMachine, "SOFTWARE\\norvakredovi", "AREACombobox2",
                            c.saved->first);
            fresh.writeText(RegistryRoot::LocalMachine, "SOFTWARE\\norvakredovi", "IPCombobox2",
                            c.saved->second);
        }
        fresh_controller.initialiseView();

        // The title bar always shows all five areas, including Empty, whatever was saved.
        EXPECT_EQ(freshView.titles.size(), 5u) << "the bar lists every area";
        EXPECT_EQ(freshView.areaIndex(), c.area);
        EXPECT_EQ(freshView.lineIndex(), c.line);
        EXPECT_EQ(tree.lineCount(), c.treeRows);
        EXPECT_EQ(freshView.lineLabel, c.label);
        // A selected area is remembered as the title and drawn BoldNormal. With no area selected,
        // nothing is remembered and the line selector stays empty.
        if (c.area >= 0) {
            EXPECT_EQ(fresh_controller.rememberedTitle(), c.area);
            EXPECT_EQ(freshView.styles[static_cast<std::size_t>(c.area)],
                      AreaTitleStyle::BoldNormal);
        } else {
            EXPECT_FALSE(fresh_controller.rememberedTitle().has_value());
            EXPECT_TRUE(freshView.lineItems.empty());
        }
    }
}

TEST_F(LineListTest, AreaClickFillsTheAreaAndRestoresOnlyTheSavedAreasLine) {
    save("2", "3");
    controller.initialiseView();

    // Area 0 is not the saved area, so the line goes to index 0 and the bold style moves from
    // title 2 to title 0.
    controller.areaClick(0);
    EXPECT_EQ(view.areaIndex(), 0);
    EXPECT_EQ(treeNames(), (std::vector<std::string>{"A-1", "A-2"})) << "A-3 has no value";
    EXPECT_EQ(view.lineItems, (std::vector<std::string>{"A-1", "A-2", "A-3"}));
    EXPECT_EQ(view.lineIndex(), 0);
    EXPECT_EQ(view.styles[0], AreaTitleStyle::BoldNormal);
    EXPECT_EQ(view.styles[2], AreaTitleStyle::Regular);

    // Going back to the saved area brings back its saved line, index 3.
    controller.areaClick(2);
    EXPECT_EQ(view.lineIndex(), 3);

    // Selects C-7 (index 6) and saves it. The later click on the empty area does not replace that
    // saved pair, as the restart below shows.
    view.setLineIndex(6);
    ASSERT_TRUE(controller.saveSelection());
    controller.areaClick(3);  // an area without entries
    EXPECT_EQ(vt1.lineCount(), 0);
    EXPECT_TRUE(view.lineItems.empty());

    // The next start finds the selection saved at close.
    FakeLineListView next;
    LineTreeModel nextTree;
    LineListController restarted(state, store, nextTree, next, [] { return false; });
    restarted.initialiseView();
    EXPECT_EQ(next.areaIndex(), 2);
    EXPECT_EQ(next.lineText(), "C-7");
}

TEST_F(LineListTest, AreaClickDuringBatchTestIsRefused) {
    controller.initialiseView();
    // While a speed test runs, each area click shows a notice in the current language (0 Chinese,
    // 2 English) and leaves the view unchanged: area 0, A's rows, and title 1 still Regular.
    speedTestRunning = true;
    for (int language : {0, 2}) {
        state.UiLanguage = language;
        controller.areaClick(1);
    }
    EXPECT_EQ(view.information,
              (std::vector<std::string>{"请先关闭测速", "please close bat speed"}));
    EXPECT_EQ(view.areaIndex(), 0);
    EXPECT_EQ(treeNames(), (std::vector<std::string>{"A-1", "A-2"}));
    EXPECT_EQ(view.styles[1], AreaTitleStyle::Regular);
}

TEST_F(LineListTest, SearchIsCaseSensitiveAndEmptyTextShowsAll) {
    controller.initialiseView();
    // Searches run inside the Search area (index 4), which holds HK-1, hk-2 and JP-1.
    controller.areaClick(4);
    const struct {
        const char* text;
        std::vector<std::string> tree;
    } cases[] = {{"HK", {"HK-1"}},
                 {"", {"HK-1", "hk-2", "JP-1"}},
                 {"-", {"HK-1", "hk-2", "JP-1"}},
                 {"XX", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view.search = c.text;
        // Clears the focus before each search, so any focus checked afterwards was set by this
        // search.
        view.focused = -1;
        controller.linenamesearchClick();
        EXPECT_EQ(treeNames(), c.tree);
        EXPECT_EQ(view.areaIndex(), 4);
        EXPECT_EQ(state.searchAreaIndex, 4);
        // Only the tree is filtered; the line selector keeps all three lines and searchAreaIndex
        // records area 4.
        EXPECT_EQ(view.lineItems, (std::vector<std::string>{"HK-1", "hk-2", "JP-1"}));
        EXPECT_EQ(view.search, c.text) << "the search text stays";
        // When something matches, the focus and the selected line go to the first matching row.
        if (!c.tree.empty()) {
            EXPECT_EQ(view.focused, 0);
            EXPECT_EQ(view.lineText(), c.tree.front());
            EXPECT_EQ(controller.focusedLineNode(), vt1.lineId(0));
        }
    }
}

TEST_F(LineListTest, TreeClickSelectsTheLineAndCopyTakesTheSelector) {
    controller.initialiseView();
    controller.areaClick(2);
    // In area C, focused row 4 is C-5; the click selects it and sets the label with the Chinese
    // prefix.
    view.focused = 4;
    controller.vt1Click();
    EXPECT_EQ(view.lineText(), "C-5");
    EXPECT_EQ(view.lineLabel, "当前节点：C-5");

    // UiLanguage 2 switches the label prefix to "Line:".
    state.UiLanguage = 2;
    view.focused = 1;
    controller.vt1Click();
    EXPECT_EQ(view.lineLabel, "Line:C-2");

    // The copy command takes the selector text, C-2, and not the focused row 6 (C-7).
    view.focused = 6;  // right-clicked row differs from the selected line
    controller.N19Click();
    EXPECT_EQ(view.clipboard, "C-2");

    // With no focused row, the click falls back to line index 0.
    view.focused = -1;
    controller.vt1Click();
    EXPECT_EQ(view.lineIndex(), 0);
}

TEST_F(LineListTest, SelectNextLineFollowsTheDisplayOrderAndWraps) {
    // takeFocusedLine records the focused row as the connected line, and SelectNextLine moves to
    // the next row in display order, wrapping at the end. Row 2 (C-3) gives C-4, row 6 (C-7) wraps
    // to C-1, and no focus gives C-1. After a descending rate sort the order is C-7 to C-1, so row
    // 4 is C-3 and the next line is C-2.
    const struct {
        const char* name;
        int connectedRow;  // -1: no line had the focus
        std::optional<bool> sortByRateAscending;
        const char* next;
    } cases[] = {
        {"the following line", 2, std::nullopt, "C-4"},
        {"the last wraps to the first", 6, std::nullopt, "C-1"},
        {"no connected line takes the first", -1, std::nullopt, "C-1"},
        {"after a sort the sorted order", 4, false, "C-2"},  // C-7 ... C-1: row 4 is C-3
    };
    controller.initialiseView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case refills area C first, then sorts only if the case asks for it.
        controller.areaClick(2);
        if (c.sortByRateAscending) vt1.sortBy(kOnlineRateColumn, *c.sortByRateAscending);
        view.focused = c.connectedRow;
        controller.takeFocusedLine();
        controller.SelectNextLine();
        ASSERT_GE(view.focused, 0);
        EXPECT_EQ(vt1.line(view.focused).name(), c.next);
        EXPECT_EQ(view.lineText(), c.next);
        // The connected line and the focused line both move to the row that was chosen.
        EXPECT_EQ(controller.connectedLineNode(), vt1.lineId(view.focused));
        EXPECT_EQ(controller.focusedLineNode(), controller.connectedLineNode());
    }

    // A list refilled since the connect no longer holds the line: the first line.
    controller.areaClick(2);
    view.focused = 3;
    controller.takeFocusedLine();
    controller.areaClick(1);
    controller.SelectNextLine();
    EXPECT_EQ(view.lineText(), "B-1");

    // A list of one line stays on it.
    controller.areaClick(4);
    view.search = "JP";
    controller.linenamesearchClick();
    ASSERT_EQ(treeNames(), std::vector<std::string>{"JP-1"});
    // Captures the connected line before the step. With only one row, the wrap lands back on row 0
    // and the connected line stays the same.
    const auto line = controller.connectedLineNode();
    controller.SelectNextLine();
    EXPECT_EQ(view.focused, 0);
    EXPECT_EQ(view.lineText(), "JP-1");
    EXPECT_EQ(controller.connectedLineNode(), line);
}

TEST_F(LineListTest, RefreshRebuildsFromTheSavedAreaOrKeepsEverythingOnFailure) {
    save("1", "1");
    controller.initialiseView();
    controller.areaClick(2);

    // An empty document is refused: an error message is shown, and the area and all seven tree
    // rows stay as they were.
    EXPECT_FALSE(controller.applyRefreshedLineList(""));
    EXPECT_EQ(view.messages, (std::vector<std::string>{"无法更新服务器列表，请稍后再试"}));
    EXPECT_EQ(view.areaIndex(), 2);
    EXPECT_EQ(vt1.lineCount(), 7);

    EXPECT_TRUE(controller.applyRefreshedLineList(
        "[New A]\nN-1=v,1%,1,1|0,\n[New B]\nM-1=v,1%,1,1|0,\nM-2=v,1%,1,1|0,\n"));
    EXPECT_EQ(view.titles, (std::vector<std::string>{"New A", "New B"}));
    EXPECT_EQ(view.areaIndex(), 1) << "the area saved at the last exit";
    EXPECT_EQ(view.lineIndex(), 0) << "with its first line";
    EXPECT_EQ(treeNames(), (std::vector<std::string>{"M-1", "M-2"}));
    EXPECT_EQ(view.styles[1], AreaTitleStyle::BoldNormal);

    // An area value that does not parse falls back to area 0.
    save("z", "0");  // unreadable: the first area, the bar rebuilt all the same
    EXPECT_TRUE(controller.applyRefreshedLineList("[Only]\nO-1=v,1%,1,1|0,\n"));
    EXPECT_EQ(view.titles, (std::vector<std::string>{"Only"}));
    EXPECT_EQ(view.areaIndex(), 0);
    EXPECT_EQ(treeNames(), (std::vector<std::string>{"O-1"}));
}

}  // namespace
}  // namespace norvak::lines
