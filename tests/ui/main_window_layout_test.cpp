// The main window's controls as a user and the captions meet them, whichever part of the
// window builds them: the order the Tab key moves in, and the parts' controls found by
// their names inside the window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>

#include "lines/line_tree_model.h"
#include "main_window_fixture.h"
#include "ui/area_bar.h"
#include "ui/html_view.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"

namespace norvak::test {
namespace {

// Registers QtApplicationEnvironment with googletest so that its set-up runs before any test in
// this binary; keeping the returned pointer in a namespace-scope constant makes the registration
// happen during static initialisation.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The controls inside the client area that Tab stops at, in the order it stops at them.
std::vector<std::string> tabStops(ui::Tfrmmain& window) {
    // Names are collected in focus-chain order, so the test compares both which controls are stops
    // and the sequence they come in.
    std::vector<std::string> names;
    QWidget* client = window.client();
    // The client area's rectangle in its own coordinates; a control whose mapped rectangle does
    // not intersect it, such as one placed wholly outside, is not counted as a stop.
    const QRect area(QPoint(0, 0), client->size());
    // The chain is a ring through the window.
    for (QWidget* at = window.nextInFocusChain(); at != &window; at = at->nextInFocusChain()) {
        // Widgets that are not descendants of the client area are skipped wherever the window puts
        // them; this check also makes the mapTo call below valid, since mapTo needs the client to
        // be an ancestor.
        if (!client->isAncestorOf(at)) continue;
        // The control's rectangle translated into client coordinates, so it can be tested against
        // the client rectangle above.
        const QRect place(at->mapTo(client, QPoint(0, 0)), at->size());
        // Parts of a control (the field of an editable box) have no name of their own.
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&window) && at->isEnabled() &&
            area.intersects(place) && !at->objectName().isEmpty())
            names.push_back(at->objectName().toStdString());
    }
    // Empty when no named, visible, enabled Tab-focusable control lies in the client area.
    return names;
}

// Controls missing from the expected list, such as AreaTxt2 and the buttons that the next test
// checks are hidden, are dropped by the visibility filter in tabStops.
TEST(MainWindowLayout, TabMovesThroughTheVisibleControlsInTheDesignedOrder) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    // Comparing whole vectors means an extra, missing or swapped stop fails the test.
    EXPECT_EQ(tabStops(w),
              (std::vector<std::string>{
                  "web1",         "sb",          "IPAddrTxt",   "cesu",        "rb_pptp",
                  "rb_lp2p",      "sCheckBox1",  "btn_speed",   "linenametxt", "linenamesearch",
                  "vt1",          "btn_conn",    "aclcheck",    "acltime",     "shortcutkeycheck",
                  "shortcutname", "acldelcheck", "redialcheck", "redialtime",  "stoplocalcheck",
                  "web2"}));
}

TEST(MainWindowLayout, PartsKeepTheirControlsNamesInsideTheWindow) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
    ui::MainWindowLines& lines = w.lines();
    ui::MainWindowForm& form = w.form();
    ui::MainWindowOptions& options = w.options();
    // Each row pairs the objectName a control must carry with the pointer its part exposes;
    // vt1Model is the tree model, a QObject rather than a widget, which is why lookups below
    // search for QObject instead of QWidget.
    const std::pair<const char*, QObject*> rows[] = {
        {"sb", lines.sb},
        {"sLabel3", lines.sLabel3},
        {"IPAddrTxt", lines.IPAddrTxt},
        {"cesu", lines.cesu},
        {"btn_speed", lines.btn_speed},
        {"linenametxt", lines.linenametxt},
        {"linenamesearch", lines.linenamesearch},
        {"vt1", lines.vt1},
        {"vt1Model", &lines.lineTree()},
        {"linelabel", lines.linelabel},
        {"AreaTxt2", lines.AreaTxt2},
        {"AreaTxt", lines.AreaTxt},
        {"linemenu", lines.linemenu},
        {"N17", lines.N17},
        {"N18", lines.N18},
        {"N19", lines.N19},
        {"Panel1", form.Panel1},
        {"statuslabel", form.statuslabel},
        {"protocollabel", form.protocollabel},
        {"localiplabel", form.localiplabel},
        {"datalabel", form.datalabel},
        {"userlabel", form.userlabel},
        {"LabelSpeed", form.LabelSpeed},
        {"Lab_card", form.Lab_card},
        {"btn_zz", form.btn_zz},
        {"StatusBar1", form.StatusBar1},
        {"StatusBar1Panel2", form.StatusBar1Panels[2]},
        {"com_game", form.com_game},
        {"sGroupBox1", options.sGroupBox1},
        {"aclcheck", options.aclcheck},
        {"sLabel6", options.sLabel6},
        {"acltime", options.acltime},
        {"sLabel7", options.sLabel7},
        {"shortcutkeycheck", options.shortcutkeycheck},
        {"shortcutname", options.shortcutname},
        {"acldelcheck", options.acldelcheck},
        {"redialcheck", options.redialcheck},
        {"sLabel8", options.sLabel8},
        {"redialtime", options.redialtime},
        {"sLabel9", options.sLabel9},
        {"stoplocalcheck", options.stoplocalcheck},
        {"GroupBox2", form.GroupBox2},
        {"sLabel4", form.sLabel4},
        {"rb_pptp", form.rb_pptp},
        {"rb_lp2p", form.rb_lp2p},
        {"sCheckBox1", form.sCheckBox1},
        {"btn_conn", form.btn_conn},
        {"btn_disconn", form.btn_disconn},
        {"sLabel2", form.sLabel2},
        {"sLabel5", form.sLabel5},
        {"routetype", form.routetype},
        {"sRadioButton1", form.sRadioButton1},
        {"btn_conn2", form.btn_conn2},
        {"diagnostic3", form.diagnosticButtons[2]},
        {"mm1", form.mm1},
        {"N2", form.N2},
        {"N10", form.N10},
        {"H1", form.H1},
        {"N13", form.N13},
        {"N1", form.N1},
        {"O1", form.O1},
        {"N14", form.N14},
        {"L2TPQ1", form.L2TPQ1},
        {"N15", form.N15},
        {"onechangeline", form.onechangeline},
        {"taskmenu1", form.taskmenu1},
        {"N9", form.N9},
        {"N8", form.N8},
        {"RzTrayIcon1", form.RzTrayIcon1},
        {"web1", form.web1},
        {"web2", form.web2},
    };
    // Each row is checked separately, and SCOPED_TRACE adds its name to any failure message.
    for (const auto& [name, object] : rows) {
        SCOPED_TRACE(name);
        // A null member must stop the row: otherwise findChild's null result for an absent name
        // would equal it and the row would pass.
        ASSERT_NE(object, nullptr);
        // findChild searches all descendants recursively, so a second object with the same name
        // elsewhere in the window can make it return the wrong one and fail this check.
        EXPECT_EQ(w.findChild<QObject*>(name), object);
    }
    // isVisibleTo(&w) judges visibility relative to the window, so the result does not depend on
    // whether the window itself is on screen.
    EXPECT_FALSE(lines.AreaTxt2->isVisibleTo(&w));
    // The streamed objectName identifies which widget failed, since this loop has no SCOPED_TRACE.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             form.sLabel2, form.sLabel5, form.routetype, form.sRadioButton1, form.btn_conn2,
             form.diagnosticButtons[0], form.diagnosticButtons[1], form.diagnosticButtons[2]})
        EXPECT_FALSE(hidden->isVisibleTo(&w)) << hidden->objectName().toStdString();
    // The connect buttons' bold caption in the window's face.
    for (QPushButton* button : {form.btn_conn, form.btn_disconn}) {
        EXPECT_TRUE(button->font().bold());
        // The size is checked in pixels; pixelSize gives -1 for a font whose size was set in
        // points, so a point-sized font would fail here.
        EXPECT_EQ(button->font().pixelSize(), 15);
        // Only the family is compared with the window's font, leaving the weight and size to
        // differ as checked above.
        EXPECT_EQ(button->font().family(), w.font().family());
    }
}

}  // namespace
}  // namespace norvak::test
