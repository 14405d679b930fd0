// The main window's connection offscreen: log in through the login window against the
// stand-in backend (in-process, loopback), pick a line, connect on the simulated dial-up
// stack driven by a simulated clock, watch the link and its reports, disconnect.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTreeView>

#include "connection/connect_rules.h"
#include "connection/connection_controller.h"
#include "connection/l2tp_setup.h"
#include "devbackend/server/dev_backend.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_host_resolver.h"
#include "platform/sim/sim_pinger.h"
#include "platform/sim/sim_services.h"
#include "service/endpoints.h"
#include "ui/area_bar.h"
#include "ui/busy_indicator.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_lines.h"
#include "ui/sim_window_rig.h"

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Registering the environment at namespace scope happens during static initialisation, so gtest
// sets up the Qt application before any test here builds a widget; kQt only keeps the returned
// pointer.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "有效期至2027-12-31"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "onlinerate": "98%", "marknum": "1", "l2tpstatus": "1", "mode": "0"},
    {"name": "香港-Fast-03", "address": "127.0.1.3", "onlinerate": "90%", "marknum": "2", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

// Label text as UTF-8 std::string, so EXPECT_EQ can compare it with the UTF-8 literals below.
std::string text(const QLabel* label) {
    return label->text().toStdString();
}

// True only for a WindowText of exactly (255, 0, 0); the default palette or any other shade counts
// as not red, which is how the tests see the highlight drop after a disconnect.
bool red(const QLabel* label) {
    return label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

// The main window on simulated dial-up, routes, DNS and clock; real HTTP to the backend.
struct ConnectionWindowRig : SimWindowRig {
    // Every dial that no test scripts otherwise uses these rates: 1000 bytes sent and 5000
    // received per second of link. Two seconds of link give 2000/10000 bytes, which the data label
    // shows as 2KB/10KB.
    ConnectionWindowRig() : SimWindowRig(kData) {
        platform::SimDialOutcome outcome;
        outcome.sentPerSecond = 1000;
        outcome.receivedPerSecond = 5000;
        dialUp->setDefaultOutcome(outcome);
        openWindow();
    }

    // Hides the base logIn to also require the connection object; every later c() call
    // dereferences it. A fatal failure only leaves this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE as well.
    void logIn() {
        ASSERT_NO_FATAL_FAILURE(SimWindowRig::logIn());
        ASSERT_NE(main->connection(), nullptr);
    }
    // Clicks the line's row in the tree.
    void pickLine(const QString& name) {
        // Scans column 0 for the first row whose display text equals name, makes it current and
        // calls vt1Click as a mouse click would.
        QAbstractItemModel* model = main->lines().vt1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QModelIndex index = model->index(row, 0);
            if (model->data(index).toString() != name) continue;
            main->lines().vt1->setCurrentIndex(index);
            main->lines().vt1Click();
            return;
        }
        // Reached only when no row matches; the fatal failure stops the caller through its
        // ASSERT_NO_FATAL_FAILURE.
        FAIL() << "no row " << name.toStdString();
    }
    // Picks the line, clicks connect and lets the link come up.
    void connectTo(const QString& name) {
        // The 2000 ms step reaches the point where the default dial has brought the link up. The
        // status timer's slot is then called by hand, so the controller reads the dial state
        // without running the event loop.
        ASSERT_NO_FATAL_FAILURE(pickLine(name));
        main->form().btn_conn->click();
        advance(2000ms);
        c().dialupstatusTimer();
        ASSERT_TRUE(main->connected());
    }
    // Moves the clock and lets the dial-up stack report what happened meanwhile.
    void advance(std::chrono::milliseconds step) {
        // The clock moves first so that deliverDue reports every dial event due up to the new
        // time.
        clock->advance(step);
        dialUp->deliverDue();
    }
    // Valid only after logIn, which asserts that the connection exists.
    connection::ConnectionController& c() { return main->connection()->controller(); }
    // Returns, in arrival order, the field lists of every recorded request to path. Fields is an
    // ordered vector, so the comparisons below also check the order of the fields.
    std::vector<Fields> received(std::string_view path) {
        std::vector<Fields> found;
        for (const auto& request : backend.script().requests())
            if (request.path == path) found.push_back(request.fields);
        return found;
    }
    // The controls the connect procedure takes away and the disconnect gives back.
    std::vector<QWidget*> lineControls() {
        // The ten controls a connect disables and a disconnect or a failed dial enables again.
        return {main->lines().IPAddrTxt, main->form().sCheckBox1,   main->form().rb_pptp,
                main->form().rb_lp2p,    main->lines().cesu,        main->lines().btn_speed,
                main->lines().vt1,       main->lines().linenametxt, main->lines().linenamesearch,
                main->form().btn_conn};
    }
    // The object name is streamed so a failure names the control that stayed disabled.
    void expectControlsGivenBack() {
        for (QWidget* control : lineControls())
            EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_FALSE(main->form().btn_disconn->isEnabled());
    }
};

TEST(ConnectionWindow, ConnectWatchReportAndDisconnect) {
    ConnectionWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    ui::Tfrmmain& main = *rig.main;
    connection::ConnectionController& c = rig.c();

    // Mode one is chosen through rb_pptp; the dial entry later shows it as vpnStrategy 2.
    main.form().rb_pptp->click();
    EXPECT_EQ(text(main.form().protocollabel), "模式: 模式一");
    ASSERT_NO_FATAL_FAILURE(rig.pickLine(QString::fromUtf8("香港-Fast-03")));
    ASSERT_EQ(main.lines().IPAddrTxt->currentText(), QString::fromUtf8("香港-Fast-03"));

    // Right after the click: controls locked, disconnect offered, the dial status timer running
    // and exactly one dial started.
    main.form().btn_conn->click();
    for (QWidget* control : rig.lineControls())
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(main.form().btn_disconn->isEnabled());
    EXPECT_EQ(text(main.lines().linelabel), "连接线路：香港-Fast-03");
    EXPECT_TRUE(c.timers().dialupstatus.isActive());
    ASSERT_EQ(rig.dialUp->dialCount(), 1);
    // The entry is found by the name the controller keeps in its state.
    auto entry = rig.dialUp->entry(c.state().entryName);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->vpnStrategy, 2);  // mode one, read from rb_pptp
    EXPECT_EQ(entry->localPhoneNumber, "127.0.1.3");

    // After 2000 ms the default dial is up: the status poll stops, and the data and status-report
    // timers start.
    rig.advance(2000ms);
    c.dialupstatusTimer();
    EXPECT_EQ(c.state().connected, 1);
    EXPECT_EQ(text(main.form().statuslabel), "连接成功");
    EXPECT_TRUE(red(main.form().statuslabel));
    EXPECT_EQ(main.form().StatusBar1Panels[0]->text(), QString::fromUtf8("服务器连接成功"));
    EXPECT_FALSE(c.timers().dialupstatus.isActive());
    EXPECT_TRUE(c.timers().rast12.isActive());
    EXPECT_TRUE(c.timers().statuscheck1.isActive());
    EXPECT_TRUE(main.form().btn_disconn->isEnabled());
    EXPECT_FALSE(main.form().btn_conn->isEnabled());
    EXPECT_FALSE(main.lines().vt1->isEnabled());

    // Timer2Timer sets the tray tooltip to the window title and shows a balloon, the last dialog
    // recorded.
    c.Timer2Timer();
    EXPECT_EQ(main.form().RzTrayIcon1->toolTip(), main.windowTitle());
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().kind, platform::RecordingDialogs::Kind::balloon);

    rig.advance(2000ms);  // 4 s after the dial started, the link up for 2 s
    c.rast12Timer();
    EXPECT_EQ(text(main.form().datalabel), "已加速:2KB/10KB  在线时间:00:00:04");
    EXPECT_TRUE(red(main.form().datalabel));
    EXPECT_TRUE(red(main.lines().linelabel));
    // The first report goes out at 4 s, the second at 20 s after 16 more simulated seconds. The
    // counters are 4 s and 20 s into the dial, and 2 s and 18 s of link.
    c.statuscheck1Timer();
    rig.advance(16000ms);
    c.statuscheck2Timer();
    EXPECT_TRUE(c.timers().statuscheck.isActive());
    auto reports = rig.received(service::paths::kStatusCheck);
    ASSERT_EQ(reports.size(), 2u);
    const std::string id = c.state().connectionId;
    auto report = [&](const char* xmit, const char* recv, const char* online) {
        return Fields{{"serverip", "127.0.1.3"}, {"userpeerip", rig.state.publicIp},
                      {"clientip", "10.8.0.6"},  {"uniqueid", id},
                      {"username", "demo"},      {"xmitdata", xmit},
                      {"recvdata", recv},        {"onlinetime", online}};
    };
    // Worked numbers: 2 s of link × 1000 = 2000 and × 5000 = 10000 at 4 s online; 18 s × 1000 =
    // 18000 and × 5000 = 90000 at 20 s.
    EXPECT_EQ(reports[0], report("2000", "10000", "4"));
    EXPECT_EQ(reports[1], report("18000", "90000", "20"));

    main.form().btn_disconn->click();
    EXPECT_EQ(c.state().connected, 0);
    EXPECT_EQ(text(main.form().statuslabel), "连接已经断开");
    EXPECT_FALSE(red(main.lines().linelabel));
    EXPECT_EQ(text(main.lines().linelabel), "当前节点：香港-Fast-03");  // what a connect would use
    EXPECT_FALSE(red(main.form().datalabel));
    EXPECT_FALSE(c.timers().rast12.isActive());
    EXPECT_FALSE(c.timers().statuscheck.isActive());
    rig.expectControlsGivenBack();
    // The clock has not moved since the second report, so the stop report repeats its counters
    // 18000/90000/20.
    auto stops = rig.received(service::paths::kStopCheck);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0], (Fields{{"serverip", "127.0.1.3"},
                                {"clientip", rig.state.publicIp},
                                {"uniqueid", id},
                                {"username", "demo"},
                                {"xmitdata", "18000"},
                                {"recvdata", "90000"},
                                {"onlinetime", "20"}}));
    // Disconnecting also removes the dial entry the connect created.
    EXPECT_TRUE(rig.dialUp->entryNames().empty());
    EXPECT_FALSE(main.connected());
}

TEST(ConnectionWindow, DialErrorShowsItsTextAndGivesTheControlsBack) {
    ConnectionWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    ui::Tfrmmain& main = *rig.main;
    connection::ConnectionController& c = rig.c();
    ASSERT_NO_FATAL_FAILURE(rig.pickLine(QString::fromUtf8("香港-01")));
    // The next dial fails with code 691 after 1000 ms instead of coming up.
    rig.dialUp->scriptDial(platform::SimDialOutcome::failing(691, 1000ms));

    main.lines().N18->trigger();  // "启用连接" on the tree's menu
    ASSERT_EQ(rig.dialUp->dialCount(), 1);
    // The checkbox is locked as soon as the dial starts, before the failure arrives.
    EXPECT_FALSE(main.form().sCheckBox1->isEnabled());
    rig.advance(1000ms);
    c.dialupstatusTimer();

    // The status shows the controller's text for code 691 and contains the code itself.
    EXPECT_EQ(text(main.form().statuslabel), connection::RasErrorText(691, 1));
    EXPECT_NE(text(main.form().statuslabel).find("691"), std::string::npos);
    EXPECT_TRUE(red(main.form().statuslabel));
    EXPECT_FALSE(c.timers().dialupstatus.isActive());
    EXPECT_FALSE(main.connected());
    rig.expectControlsGivenBack();
    EXPECT_TRUE(rig.dialUp->entryNames().empty());
    // The link never came up, so no stop report is sent.
    EXPECT_TRUE(rig.received(service::paths::kStopCheck).empty());
}

// Closing while connected: No keeps the link; Yes hangs it up in the close sequence
// (no stop report). Exit from the tray menu disconnects first, with the stop report.
TEST(ConnectionWindow, CloseWhileConnected) {
    using Kind = platform::RecordingDialogs::Kind;
    // Two separate rigs: the first closes through the window's question, the second exits from the
    // tray menu.
    const QString line = QString::fromUtf8("香港-Fast-03");
    {
        ConnectionWindowRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.logIn());
        ASSERT_NO_FATAL_FAILURE(rig.connectTo(line));
        const auto handle = rig.c().state().connectionHandle;

        // The question is answered No: close() returns false, the link stays and nothing is hung
        // up.
        rig.dialogs.answers = {false};
        EXPECT_FALSE(rig.main->close());
        EXPECT_TRUE(rig.main->connected());
        EXPECT_TRUE(rig.dialUp->hungUp().empty());

        // Yes hangs up exactly the handle of this connection, but the close sequence sends no stop
        // report.
        rig.dialogs.answers = {true};
        EXPECT_TRUE(rig.main->close());
        EXPECT_EQ(rig.dialUp->hungUp(), std::vector<platform::ConnectionHandle>{handle});
        EXPECT_TRUE(rig.dialUp->entryNames().empty());
        EXPECT_TRUE(rig.received(service::paths::kStopCheck).empty());
    }
    {
        ConnectionWindowRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.logIn());
        ASSERT_NO_FATAL_FAILURE(rig.connectTo(line));
        rig.main->form().N7->trigger();  // "退出" in the tray menu
        EXPECT_FALSE(rig.main->connected());
        EXPECT_EQ(rig.received(service::paths::kStopCheck).size(), 1u);
        // Exit from the tray asks no question before disconnecting.
        for (const auto& shown : rig.dialogs.shown) EXPECT_NE(shown.kind, Kind::question);
        EXPECT_FALSE(rig.dialUp->hungUp().empty());
    }
}

// A right-click on another row opens the line menu without moving the highlight, and
// "启用连接" dials the line of the line selector, which the highlighted row shows. The
// area bar stays locked from the connect to the disconnect.
TEST(ConnectionWindow, RightClickKeepsTheHighlightAndTheMenuDialsTheSelectorsLine) {
    // Checks that the menu acts on the line selector's line, not on the row that was
    // right-clicked.
    ConnectionWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    ui::Tfrmmain& main = *rig.main;
    ASSERT_NO_FATAL_FAILURE(rig.pickLine(QString::fromUtf8("香港-01")));
    const QPersistentModelIndex highlighted = main.lines().vt1->currentIndex();
    // With two rows this always picks the row that is not highlighted: row 1 when row 0 is
    // current, otherwise row 0.
    QModelIndex other = main.lines().vt1->model()->index(highlighted.row() == 0 ? 1 : 0, 0);
    const QPoint at = main.lines().vt1->visualRect(other).center();
    const QPoint global = main.lines().vt1->viewport()->mapToGlobal(at);

    // Press, release and context-menu events are sent one after another to the viewport, as a real
    // right-click delivers them; sendEvent runs synchronously, so the menu is already visible when
    // checked.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global);
    QApplication::sendEvent(main.lines().vt1->viewport(), &press);
    QApplication::sendEvent(main.lines().vt1->viewport(), &release);
    QApplication::sendEvent(main.lines().vt1->viewport(), &menu);
    EXPECT_TRUE(main.lines().linemenu->isVisible());
    // The popup is hidden before the checks so that it does not stay open while the test goes on.
    main.lines().linemenu->hide();
    EXPECT_EQ(main.lines().vt1->currentIndex(), QModelIndex(highlighted));
    EXPECT_EQ(main.lines().IPAddrTxt->currentText(), QString::fromUtf8("香港-01"));

    main.lines().N18->trigger();  // "启用连接"
    ASSERT_EQ(rig.dialUp->dialCount(), 1);
    auto entry = rig.dialUp->entry(rig.c().state().entryName);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->localPhoneNumber, "127.0.1.1");
    EXPECT_EQ(text(main.lines().linelabel), "连接线路：香港-01");
    // The area bar is locked while dialling and while connected, and unlocked again only by the
    // disconnect.
    EXPECT_FALSE(main.lines().sb->isEnabled());
    rig.advance(2000ms);
    rig.c().dialupstatusTimer();
    ASSERT_TRUE(main.connected());
    EXPECT_FALSE(main.lines().sb->isEnabled());
    main.form().btn_disconn->click();
    EXPECT_TRUE(main.lines().sb->isEnabled());
}

// The tray follows the connection: connecting and connected with the line's name, idle
// after a disconnect, error after a dial that failed.
TEST(ConnectionWindow, TrayFollowsTheConnectionState) {
    using platform::TrayState;
    // Connect, disconnect, then a second dial scripted to fail with 691, so the tray goes through
    // every state.
    ConnectionWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    ui::Tfrmmain& main = *rig.main;
    ASSERT_NO_FATAL_FAILURE(rig.connectTo(QString::fromUtf8("香港-01")));
    main.form().btn_disconn->click();
    rig.dialUp->scriptDial(platform::SimDialOutcome::failing(691, 1000ms));
    main.form().btn_conn->click();
    rig.advance(1000ms);
    rig.c().dialupstatusTimer();

    // Collapses runs of equal (state, second tooltip line) pairs, so repeated updates count once.
    // When a tooltip has no newline, find gives npos and npos + 1 wraps to 0, so the whole tooltip
    // is taken.
    std::vector<std::pair<TrayState, std::string>> seen;
    for (const auto& tray : rig.dialogs.trayStates) {
        const std::string secondLine = tray.tooltip.substr(tray.tooltip.find('\n') + 1);
        if (seen.empty() || seen.back().first != tray.state || seen.back().second != secondLine)
            seen.emplace_back(tray.state, secondLine);
    }
    // The failed dial passes through idle before it ends in error.
    const std::vector<std::pair<TrayState, std::string>> expected = {
        {TrayState::connecting, "正在连接：香港-01"},
        {TrayState::connected, "已连接：香港-01"},
        {TrayState::idle, "未连接"},
        {TrayState::connecting, "正在连接：香港-01"},
        {TrayState::idle, "未连接"},
        {TrayState::error, "连接失败"}};
    EXPECT_EQ(seen, expected);
    ASSERT_FALSE(rig.dialogs.trayStates.empty());
    // The tooltip's first line is always the window title.
    EXPECT_EQ(rig.dialogs.trayStates.back().tooltip.substr(
                  0, rig.dialogs.trayStates.back().tooltip.find('\n')),
              main.windowTitle().toStdString());
}

// The mode two setup's wait counts its seconds in a place of its own over the status
// panel; the status line keeps the setup's text, and the count goes when the wait ends.
TEST(ConnectionWindow, ModeTwoSetupCountsItsSecondsBesideTheStatusLine) {
    ConnectionWindowRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    ui::Tfrmmain& main = *rig.main;
    const QString setup = QString::fromUtf8("正在进行L2TP设置，请稍等10秒左右......");
    main.form().statuslabel->setText(setup);
    // Elapsed and total are shown in whole seconds: 3000 ms of 16000 ms reads 3/16 秒. The
    // indicator copies the status line's text and leaves the status line unchanged.
    main.connection()->showSetupProgress(3000ms, 16000ms);
    ui::BusyIndicator* busy = main.form().busy;
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(busy->text->text(), setup);
    EXPECT_EQ(busy->seconds->text(), QString::fromUtf8("3/16 秒"));
    EXPECT_EQ(main.form().statuslabel->text(), setup);
    // Once elapsed reaches the total the indicator hides, while the status line keeps the setup
    // text.
    main.connection()->showSetupProgress(16000ms, 16000ms);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(main.form().statuslabel->text(), setup);
}

}  // namespace
}  // namespace norvak::test
