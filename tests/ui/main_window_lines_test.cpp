// The main window's line list offscreen, on the stand-in backend and a scripted pinger:
// area bar and selectors with the saved selection, search, sort, colours, the line menu,
// refresh, and both latency tests through the window's own controls.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "devbackend/server/dev_backend.h"
#include "lines/line_list_controller.h"
#include "main_window_fixture.h"
#include "ui/area_bar.h"
#include "ui/caption_applier.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/single_latency_window.h"

namespace norvak::test {
namespace {

// Registers the Qt application environment with googletest so it is set up before any test here
// creates widgets.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

using Kind = platform::RecordingDialogs::Kind;
using Names = std::vector<std::string>;

// The box's shown text as a std::string, so it can be compared with string literals in EXPECT_EQ.
std::string text(const QComboBox* box) {
    return box->currentText().toStdString();
}

// A mouse click on the title, as the user gives it.
void clickTitle(ui::AreaBar& bar, int title) {
    // Clicks at the title's centre in viewport coordinates; a centre at the origin means no usable
    // rectangle, for example an empty QRect, whose centre works out to (0, 0).
    const QPoint at = bar.titleRect(title).center();
    // A fatal failure here only returns from this helper, which is why callers that must stop wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_FALSE(at.isNull());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press reports LeftButton as held and the release reports NoButton, matching the
        // button state Qt gives real clicks.
        QMouseEvent event(type, at, bar.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        // Item views receive mouse input on their viewport, and sendEvent delivers it
        // synchronously, so the click's effects are visible on return.
        QApplication::sendEvent(bar.viewport(), &event);
    }
}

// Any style other than Regular counts, so the result lists the indices of highlighted titles, in
// ascending order.
std::vector<int> boldTitles(const ui::AreaBar& bar) {
    std::vector<int> bold;
    for (int i = 0; i < bar.titleCount(); ++i)
        if (bar.titleStyle(i) != ui::AreaBar::Style::Regular) bold.push_back(i);
    return bold;
}

TEST(MainWindowLines, AreaBuildRestoresTheSavedSelection) {
    // Table rows: an area past the end selects no area, an empty line and an empty tree with
    // nothing bold; a line past the end keeps the area but selects no line; a non-numeric or
    // minus-one area falls back to the first area, as if nothing were saved.
    const struct {
        const char* name;
        const char* area;  // nullptr: nothing saved
        const char* line;
        int areaIndex;
        std::string lineText;
        Names tree;
        std::vector<int> bold;
    } rows[] = {
        {"nothing saved", nullptr, nullptr, 0, "HK-1", {"HK-1", "hk-2", "JP-1"}, {0}},
        {"third area, sixth line",
         "2",
         "5",
         2,
         "C-5",
         {"C-0", "C-1", "C-2", "C-3", "C-4", "C-5", "C-6"},
         {2}},
        {"minus one", "-1", "-1", 0, "HK-1", {"HK-1", "hk-2", "JP-1"}, {0}},
        {"area out of range", "7", "0", -1, "", {}, {}},
        {"line out of range", "1", "9", 1, "", {"B-1", "B-2"}, {1}},
        {"not a number", "x", "1", 0, "HK-1", {"HK-1", "hk-2", "JP-1"}, {0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MainRig rig;
        // The selection is saved before open, so the window reads it while building its lists.
        if (row.area) rig.saveSelection(row.area, row.line);
        ui::Tfrmmain& w = rig.open();
        // Three areas are always loaded, whatever was saved.
        EXPECT_EQ(w.lines().AreaTxt2->count(), 3);
        EXPECT_EQ(w.lines().AreaTxt2->currentIndex(), row.areaIndex);
        EXPECT_EQ(w.lines().sb->titleCount(), 3) << "every area has its title";
        EXPECT_EQ(boldTitles(*w.lines().sb), row.bold);
        EXPECT_EQ(text(w.lines().IPAddrTxt), row.lineText);
        EXPECT_EQ(rig.treeNames(), row.tree);
        // With no line selected, the label shows the prefix alone.
        EXPECT_EQ(w.lines().linelabel->text().toStdString(), "当前节点：" + row.lineText);
    }
}

TEST(MainWindowLines, AreaClickShowsItsLinesAndIsRefusedDuringTheBatchTest) {
    MainRig rig;
    rig.pinger->setReply("127.0.1.1", std::chrono::milliseconds(35));
    ui::Tfrmmain& w = rig.open();

    // Clicking title 1 shows area B's lines and moves the bold style from title 0 to title 1.
    clickTitle(*w.lines().sb, 1);
    EXPECT_EQ(rig.treeNames(), (Names{"B-1", "B-2"}));
    EXPECT_EQ(w.lines().sb->titleStyle(1), ui::AreaBar::Style::Bold);
    EXPECT_EQ(w.lines().sb->titleStyle(0), ui::AreaBar::Style::Regular);
    // Back to the first area so the batch test measures HK-1.
    clickTitle(*w.lines().sb, 0);

    w.lines().btn_speed->click();
    EXPECT_EQ(w.lines().btn_speed->text().toStdString(), "暂停测速");
    // Timer1 runs while the batch test is active and stops when it is paused.
    EXPECT_TRUE(w.lines().Timer1->isActive());
    // 35 ms round trip, shown as 90 % in whole milliseconds.
    ASSERT_TRUE(waitUntil([&] { return w.lines().lineTree().line(0).delay() == "31"; }));

    // During the batch test an area click is refused: a message is shown, and both the area index
    // and the tree stay as they were.
    clickTitle(*w.lines().sb, 2);
    EXPECT_EQ(rig.shownTexts(Kind::message), Names{"请先关闭测速"});
    EXPECT_EQ(w.lines().AreaTxt2->currentIndex(), 0);
    EXPECT_EQ(rig.treeNames(), (Names{"HK-1", "hk-2", "JP-1"}));

    // Pausing restores the caption and stops Timer1, after which the same click does change the
    // area.
    w.lines().btn_speed->click();
    EXPECT_EQ(w.lines().btn_speed->text().toStdString(), "批量测速");
    EXPECT_FALSE(w.lines().Timer1->isActive());
    clickTitle(*w.lines().sb, 2);
    EXPECT_EQ(w.lines().AreaTxt2->currentIndex(), 2);
}

// "HK" matches HK-1 but not hk-2, so the search is case-sensitive; the selector and the tree's
// current row follow the match.
TEST(MainWindowLines, SearchIsCaseSensitiveAndEnterInTheFieldSearches) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    w.lines().linenametxt->setText("HK");
    w.lines().linenamesearch->click();
    EXPECT_EQ(rig.treeNames(), Names{"HK-1"});
    EXPECT_EQ(text(w.lines().IPAddrTxt), "HK-1");
    EXPECT_EQ(w.lines().vt1->currentIndex().row(), 0);
    EXPECT_EQ(w.lines().linenametxt->text(), "HK") << "the search text stays";

    w.lines().linenametxt->clear();
    // Enter in the field searches; with the field empty, the search brings back every line of the
    // area.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w.lines().linenametxt, &enter);
    EXPECT_EQ(rig.treeNames(), (Names{"HK-1", "hk-2", "JP-1"}));
}

TEST(MainWindowLines, HeaderClicksSortDescendingThenAscending) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    lines::LineTreeModel& tree = w.lines().lineTree();
    // After these two delays, one line is still unmeasured ("NA").
    tree.setDelay(0, "120", false);  // HK-1; hk-2 stays "NA"
    tree.setDelay(2, "30", false);   // JP-1

    // The signal is emitted directly, so the window's own handler for header clicks runs without a
    // mouse event.
    emit w.lines().vt1->header()->sectionClicked(1);
    // The first click sorts descending, with the unmeasured line ranked above every measured
    // delay; the second click reverses the whole order.
    EXPECT_EQ(rig.treeNames(), (Names{"hk-2", "HK-1", "JP-1"})) << "unmeasured first";
    EXPECT_EQ(w.lines().vt1->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(w.lines().vt1->header()->sortIndicatorOrder(), Qt::DescendingOrder);

    emit w.lines().vt1->header()->sectionClicked(1);
    EXPECT_EQ(rig.treeNames(), (Names{"JP-1", "HK-1", "hk-2"})) << "unmeasured last";
    EXPECT_EQ(w.lines().vt1->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST(MainWindowLines, CellsAreColouredByDelayAndFocus) {
    MainRig rig;
    rig.saveSelection("2", "0");
    ui::Tfrmmain& w = rig.open();
    const struct {
        const char* delay;
        bool focused;
        QColor fill;
    } rows[] = {
        {"100", false, QColor(170, 255, 155)},
        {"253", false, QColor(225, 255, 140)},
        {"NA", false, w.lines().vt1->palette().color(QPalette::Base)},
        {"超时", false, QColor(164, 162, 165)},
        {"NA", true, QColor(100, 200, 255)},
        {"253", true, QColor(225, 255, 140)},
        {"500", false, QColor(240, 255, 140)},
    };
    // Area 2 holds seven lines, C-0 to C-6, one for each table row in order.
    ASSERT_EQ(w.lines().lineTree().lineCount(), 7);
    for (int row = 0; row < 7; ++row) {
        w.lines().lineTree().setDelay(row, rows[row].delay, false);
    }
    // Only one row has the focus: draw the two focused cases one after the other.
    for (int focus : {4, 5}) {
        w.lines().setFocusedRow(focus);
        // grab renders the viewport into an image, so the colour is checked as painted, not as the
        // model reports it.
        const QImage image = w.lines().vt1->viewport()->grab().toImage();
        for (int row = 0; row < 7; ++row) {
            // A focused-case row is checked only in its own pass; unfocused rows are checked in
            // both.
            if (rows[row].focused && row != focus) continue;
            SCOPED_TRACE(std::string(rows[row].delay) + (rows[row].focused ? " focused" : ""));
            const QRect cell = w.lines().vt1->visualRect(w.lines().lineTree().index(row, 1));
            // Samples column 1, the delay column, three pixels inside the cell's top-right corner.
            const QColor shown = image.pixelColor(cell.right() - 3, cell.top() + 3);
            // rgb() drops alpha, so only the colour is compared; the table shows that a focused
            // "253" keeps its delay colour, while a focused "NA" turns blue.
            EXPECT_EQ(shown.rgb(), rows[row].fill.rgb());
        }
    }
}

TEST(MainWindowLines, CopyLineNameCopiesTheSelectorsText) {
    MainRig rig;
    rig.saveSelection("2", "3");
    ui::Tfrmmain& w = rig.open();
    w.lines().setFocusedRow(5);  // right-clicked row: another line
    // N19 copies the selector's line (C-3), not the right-clicked row's line (C-5).
    w.lines().N19->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "C-3");
}

// The line menu's test and connect items name the line they act on, in each language.
TEST(MainWindowLines, LineMenuNamesTheLineItActsOn) {
    const struct {
        int language;
        const char* test;
        const char* connect;
    } rows[] = {
        {1, "单个测速：JP-1", "启动连接：JP-1"},
        {2, "Speed test: JP-1", "Connect: JP-1"},
        {1, "单个测速：JP-1", "启动连接：JP-1"},  // back again: no line name is kept twice
    };
    MainRig rig;
    ui::Tfrmmain& w = rig.open(true);
    ui::MainWindowLines& lines = w.lines();
    lines.setFocusedRow(2);
    // With row 2 focused, the click makes JP-1 the selected line that the menu items name.
    lines.vt1Click();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        // The state's language is set with the captions, so both sources agree on each pass.
        rig.state.UiLanguage = row.language;
        ui::applyCaptions(w, settings::CaptionWindow::main, row.language);
        // Each request opens linemenu with fresh captions; the menu is closed before the next
        // language.
        emit lines.vt1->customContextMenuRequested(QPoint(5, 5));
        EXPECT_EQ(lines.N17->text().toStdString(), row.test);
        EXPECT_EQ(lines.N18->text().toStdString(), row.connect);
        EXPECT_TRUE(lines.N18->isEnabled());
        lines.linemenu->close();
    }
    // Without a line there is nothing to test or connect.
    lines.IPAddrTxt->setCurrentIndex(-1);
    // With the selector cleared to index -1, both items are disabled.
    emit lines.vt1->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(lines.N17->isEnabled());
    EXPECT_FALSE(lines.N18->isEnabled());
    lines.linemenu->close();
}

TEST(MainWindowLines, TreeClickSelectsTheLineAndLabel) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    w.lines().setFocusedRow(2);
    // The click copies the focused row's line into the selector and the label.
    w.lines().vt1Click();
    EXPECT_EQ(text(w.lines().IPAddrTxt), "JP-1");
    EXPECT_EQ(w.lines().linelabel->text().toStdString(), "当前节点：JP-1");
}

// "当前节点" names the line a connect would use (the line selector's) after every step
// that changes the selection.
TEST(MainWindowLines, LineLabelNamesTheLineAConnectWouldUse) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    ui::MainWindowLines& lines = w.lines();
    // The steps run in order on one window, each changing the selection in a different way; the
    // last one, a lowercase "hk" search, matches only hk-2.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"start", [] {}},
        {"area click", [&] { ASSERT_NO_FATAL_FAILURE(clickTitle(*lines.sb, 1)); }},
        {"tree click",
         [&] {
             lines.setFocusedRow(1);
             lines.vt1Click();
         }},
        {"another area", [&] { ASSERT_NO_FATAL_FAILURE(clickTitle(*lines.sb, 2)); }},
        {"refresh", [&] { w.form().N14->trigger(); }},
        {"selector", [&] { lines.IPAddrTxt->setCurrentIndex(2); }},
        {"search",
         [&] {
             lines.linenametxt->setText("hk");
             lines.linenamesearchClick();
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // An empty selector would leave the label as the bare prefix, so non-empty text is
        // required first.
        ASSERT_FALSE(lines.IPAddrTxt->currentText().isEmpty());
        EXPECT_EQ(lines.linelabel->text(),
                  QString::fromUtf8("当前节点：") + lines.IPAddrTxt->currentText());
    }
    EXPECT_EQ(text(lines.IPAddrTxt), "hk-2");
}

// A search that finds nothing in the area says so in the tree's place.
TEST(MainWindowLines, ASearchThatFindsNothingSaysSo) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open(true);
    ui::MainWindowLines& lines = w.lines();
    ASSERT_NO_FATAL_FAILURE(clickTitle(*lines.sb, 1));  // B-1, B-2
    // The closures keep the raw text pointer; string literals live for the whole program, so the
    // pointer stays valid when the steps run later.
    auto search = [&lines](const char* text) {
        return [&lines, text] {
            lines.linenametxt->setText(text);
            lines.linenamesearchClick();
        };
    };
    // The message quotes the search text, here JP, and says that searches cover only the current
    // area.
    const QString noMatch = QString::fromUtf8(
        "当前地区没有名称包含“JP”的线路。搜索只在当前地区内进行，请先选择其他地区再搜索。");
    const struct {
        const char* step;
        std::function<void()> act;
        Names tree;
        QString said;  // empty: the tree shows its lines
    } steps[] = {
        {"no match", search("JP"), {}, noMatch},
        {"empty search", search(""), {"B-1", "B-2"}, ""},
        {"no match again", search("JP"), {}, noMatch},
        {"the other area",
         [&] { ASSERT_NO_FATAL_FAILURE(clickTitle(*lines.sb, 0)); },
         {"HK-1", "hk-2", "JP-1"},
         ""},
        {"a match", search("JP"), {"JP-1"}, ""},
    };
    // When the placeholder is hidden, an empty string stands for "the tree shows its lines",
    // matching the empty said field.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(rig.treeNames(), step.tree);
        EXPECT_EQ(lines.placeholder->isVisible() ? lines.placeholder->text() : QString(),
                  step.said);
    }
}

TEST(MainWindowLines, RefreshReplacesTheListOrKeepsItWhenTheBackendIsDown) {
    devbackend::BackendData data = devbackend::parseBackendData(kMainTestData);
    // A line list with only the first area, so the window starts with one area and a successful
    // refresh is seen to grow it to three.
    const std::string firstAreaOnly = devbackend::lineListDocument({data.areas[0]});
    {
        SCOPED_TRACE("backend down");
        MainRig rig(&firstAreaOnly);
        ui::Tfrmmain& w = rig.open();
        // With the check host down, the refresh fails with a message and keeps the one-area list
        // and its tree.
        ASSERT_TRUE(rig.control->setHostDown(devbackend::Role::check, true));
        w.form().N14->trigger();
        EXPECT_EQ(rig.shownTexts(Kind::message), Names{"无法更新服务器列表，请稍后再试"});
        EXPECT_EQ(w.lines().AreaTxt2->count(), 1);
        EXPECT_EQ(rig.treeNames(), (Names{"HK-1", "hk-2", "JP-1"}));
    }
    {
        SCOPED_TRACE("answered: the saved area with its first line");
        MainRig rig(&firstAreaOnly);
        ui::Tfrmmain& w = rig.open();
        // Saved after open and before the refresh, so the refresh picks area 1 but selects its
        // first line, B-1, not the saved line index.
        rig.saveSelection("1", "1");
        w.form().N14->trigger();
        EXPECT_TRUE(rig.dialogs.shown.empty());
        EXPECT_EQ(w.lines().AreaTxt2->count(), 3);
        EXPECT_EQ(w.lines().sb->titleCount(), 3);
        EXPECT_EQ(w.lines().AreaTxt2->currentIndex(), 1);
        EXPECT_EQ(text(w.lines().IPAddrTxt), "B-1");
        EXPECT_EQ(rig.treeNames(), (Names{"B-1", "B-2"}));
    }
}

TEST(MainWindowLines, SingleTestListsSevenEchoesBesideTheWindow) {
    MainRig rig;
    rig.pinger->setReply("127.0.1.1", std::chrono::milliseconds(35));
    ui::Tfrmmain& w = rig.open();
    // cesu tests only the selected line, HK-1, and shows seven echoes in the single-test window.
    w.lines().cesu->click();
    ui::TForm1& form = w.lines().singleLatencyWindow();
    ASSERT_EQ(form.ListBox1->count(), 7);
    // Item 6 is the last of the seven echoes, formatted as name, colon, then time in milliseconds.
    EXPECT_EQ(form.ListBox1->item(6)->text().toStdString(), "HK-1:  time=35 ms");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(w.lines().cesu->isEnabled());
    // Escape hides the single-test window.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
    EXPECT_FALSE(form.isVisible());
}

// The area titles take the keyboard focus; Enter or Space on one chooses its area (and
// never reaches the window as its connect key).
TEST(MainWindowLines, AreaTitlesAreChosenWithTheKeyboard) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    ASSERT_GE(w.lines().sb->titleCount(), 3);
    EXPECT_TRUE(w.lines().sb->focusPolicy() & Qt::TabFocus);
    for (auto [title, key] : {std::pair{1, Qt::Key_Return}, std::pair{2, Qt::Key_Space}}) {
        // setCurrentIndex only moves the keyboard focus to the title; the key press is what
        // chooses the area.
        w.lines().sb->setCurrentIndex(w.lines().sb->model()->index(title, 0));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(w.lines().sb, &press);
        QApplication::sendEvent(w.lines().sb, &release);
        EXPECT_EQ(w.lines().AreaTxt2->currentIndex(), title);
    }
    // The connect button stays enabled, which shows that Enter did not start a connect.
    EXPECT_TRUE(w.form().btn_conn->isEnabled());  // no connect started
}

}  // namespace
}  // namespace norvak::test
