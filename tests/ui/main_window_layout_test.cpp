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
#include "ui/main_window_dial_controls.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_options.h"
#include "ui/main_window_pages.h"
#include "ui/main_window_status.h"

namespace norvak::test {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The controls inside the client area that Tab stops at, in the order it stops at them.
std::vector<std::string> tabStops(ui::Tfrmmain& window) {
    std::vector<std::string> names;
    QWidget* client = window.client();
    const QRect area(QPoint(0, 0), client->size());
    // The chain is a ring through the window.
    for (QWidget* at = window.nextInFocusChain(); at != &window; at = at->nextInFocusChain()) {
        if (!client->isAncestorOf(at)) continue;
        const QRect place(at->mapTo(client, QPoint(0, 0)), at->size());
        // Parts of a control (the field of an editable box) have no name of their own.
        if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&window) && at->isEnabled() &&
            area.intersects(place) && !at->objectName().isEmpty())
            names.push_back(at->objectName().toStdString());
    }
    return names;
}

TEST(MainWindowLayout, TabMovesThroughTheVisibleControlsInTheDesignedOrder) {
    MainRig rig;
    ui::Tfrmmain& w = rig.open();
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
    ui::MainWindowStatus& status = w.status();
    ui::MainWindowOptions& options = w.options();
    ui::MainWindowDialControls& dial = w.dialControls();
    ui::MainWindowMenus& menus = w.menus();
    ui::MainWindowPages& pages = w.pages();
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
        {"Panel1", status.Panel1},
        {"statuslabel", status.statuslabel},
        {"protocollabel", status.protocollabel},
        {"localiplabel", status.localiplabel},
        {"datalabel", status.datalabel},
        {"userlabel", status.userlabel},
        {"LabelSpeed", status.LabelSpeed},
        {"Lab_card", status.Lab_card},
        {"btn_zz", status.btn_zz},
        {"StatusBar1", status.StatusBar1},
        {"StatusBar1Panel2", status.StatusBar1Panels[2]},
        {"com_game", status.com_game},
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
        {"GroupBox2", dial.GroupBox2},
        {"sLabel4", dial.sLabel4},
        {"rb_pptp", dial.rb_pptp},
        {"rb_lp2p", dial.rb_lp2p},
        {"sCheckBox1", dial.sCheckBox1},
        {"btn_conn", dial.btn_conn},
        {"btn_disconn", dial.btn_disconn},
        {"sLabel2", dial.sLabel2},
        {"sLabel5", dial.sLabel5},
        {"routetype", dial.routetype},
        {"sRadioButton1", dial.sRadioButton1},
        {"btn_conn2", dial.btn_conn2},
        {"diagnostic3", dial.diagnosticButtons[2]},
        {"mm1", menus.mm1},
        {"N2", menus.N2},
        {"N10", menus.N10},
        {"H1", menus.H1},
        {"N13", menus.N13},
        {"N1", menus.N1},
        {"O1", menus.O1},
        {"N14", menus.N14},
        {"L2TPQ1", menus.L2TPQ1},
        {"N15", menus.N15},
        {"onechangeline", menus.onechangeline},
        {"taskmenu1", menus.taskmenu1},
        {"N9", menus.N9},
        {"N8", menus.N8},
        {"RzTrayIcon1", menus.RzTrayIcon1},
        {"web1", pages.web1},
        {"web2", pages.web2},
    };
    for (const auto& [name, object] : rows) {
        SCOPED_TRACE(name);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(w.findChild<QObject*>(name), object);
    }
    EXPECT_FALSE(lines.AreaTxt2->isVisibleTo(&w));
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             dial.sLabel2, dial.sLabel5, dial.routetype, dial.sRadioButton1, dial.btn_conn2,
             dial.diagnosticButtons[0], dial.diagnosticButtons[1], dial.diagnosticButtons[2]})
        EXPECT_FALSE(hidden->isVisibleTo(&w)) << hidden->objectName().toStdString();
    // The connect buttons' bold caption in the window's face.
    for (QPushButton* button : {dial.btn_conn, dial.btn_disconn}) {
        EXPECT_TRUE(button->font().bold());
        EXPECT_EQ(button->font().pixelSize(), 15);
        EXPECT_EQ(button->font().family(), w.font().family());
    }
}

}  // namespace
}  // namespace norvak::test
