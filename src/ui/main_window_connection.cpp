// The connection part of Tfrmmain: the view the connection steps see, over its controls.
#include "ui/main_window_connection.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include "lines/line_list_controller.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "service/client_state.h"
#include "settings/languages.h"
#include "ui/area_bar.h"
#include "ui/busy_indicator.h"
#include "ui/exchange_runner.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_texts.h"
#include "ui/ui_context.h"

namespace norvak::ui {

using connection::Control;
using connection::Label;

// Builds the ports bundle, then the controller over this view, then its optional watchers, then
// the line change. The order matters because LineChange takes the finished controller. The
// dial-up, services, browser data, resolver, clock and random ports are dereferenced without a
// check, so the platform must supply them.
MainWindowConnection::MainWindowConnection(Tfrmmain& window, connection::ConnectionRecords records,
                                           UiContext& context, platform::Platform& ports,
                                           connection::EventPump* events)
    : window_(window), context_(context) {
    // Without an `events` pump the member qtEvents_ is used. It is declared before controller_ and
    // lineChange_, so it exists when they are built and is destroyed after them.
    connection::ConnectionPorts all{*ports.dialUp,       context.http,
                                    context.registry,    *ports.services,
                                    *ports.browserData,  context.dialogs,
                                    *ports.hostResolver, *ports.clock,
                                    *ports.random,       events ? *events : qtEvents_};
    // From here on the controller may call back into this view, and so into the window's controls
    // through window_.
    controller_ = std::make_unique<connection::ConnectionController>(records, all, *this);
    // Pinger, uplink watcher and sleep watcher are optional ports. When the platform brings none,
    // the controller is simply not handed that port.
    if (ports.pinger) controller_->useEchoPinger(*ports.pinger);
    if (ports.uplinkWatcher) controller_->watchUplink(*ports.uplinkWatcher);
    if (ports.sleepWatcher) controller_->watchSleep(*ports.sleepWatcher);
    // `*this` fills both view parameters, and all.events gives the line change the same event pump
    // as the controller.
    lineChange_ = std::make_unique<connection::LineChange>(
        *controller_, *this, *this, records.client, records.settings, *ports.browserData,
        context.dialogs, all.events);
    // Ticks once a second between showSetupProgress reports, so the shown seconds keep counting
    // while the controller is silent.
    setupTicker_.setInterval(1000);
    QObject::connect(&setupTicker_, &QTimer::timeout, [this] { showSetupSeconds(); });
}

MainWindowConnection::~MainWindowConnection() = default;

// Maps each controller control id to its widget, whether the widget lives in the form or in the
// line list. A value with no case leaves `widget` null and changes nothing.
void MainWindowConnection::setControlEnabled(Control control, bool enabled) {
    Tfrmmain& w = window_;
    QWidget* widget = nullptr;
    switch (control) {
        case Control::IPAddrTxt:
            widget = w.lines().IPAddrTxt;
            break;
        case Control::AreaTxt2:
            widget = w.lines().AreaTxt2;
            // The area bar selects areas too: locked with the area selector, so no area
            // click changes the line box under a running dial.
            w.lines().sb->setEnabled(enabled);
            break;
        case Control::routetype:
            widget = w.form().routetype;
            break;
        case Control::sCheckBox1:
            widget = w.form().sCheckBox1;
            break;
        case Control::btn_conn:
            // Returns before the generic setEnabled. The window combines this flag with the
            // exchange-waiting flag, so a waiting backend exchange keeps btn_conn off even when
            // the connection allows a connect.
            w.setConnectAllowed(enabled);
            return;
        case Control::btn_disconn:
            widget = w.form().btn_disconn;
            break;
        case Control::rb_pptp:
            widget = w.form().rb_pptp;
            break;
        case Control::rb_lp2p:
            widget = w.form().rb_lp2p;
            break;
        case Control::cesu:
            widget = w.lines().cesu;
            break;
        case Control::btn_speed:
            widget = w.lines().btn_speed;
            break;
        case Control::vt1:
            widget = w.lines().vt1;
            break;
        case Control::linenametxt:
            widget = w.lines().linenametxt;
            break;
        case Control::linenamesearch:
            widget = w.lines().linenamesearch;
            break;
        case Control::com_game:
            widget = w.form().com_game;
            break;
        case Control::btn_zz:
            widget = w.form().btn_zz;
            break;
    }
    if (widget) widget->setEnabled(enabled);
}

namespace {

// A label id outside these cases yields nullptr, which both label setters ignore.
QLabel* labelOf(Tfrmmain& window, Label label) {
    switch (label) {
        case Label::statuslabel:
            return window.form().statuslabel;
        case Label::linelabel:
            return window.lines().linelabel;
        case Label::datalabel:
            return window.form().datalabel;
        case Label::protocollabel:
            return window.form().protocollabel;
    }
    return nullptr;
}

}  // namespace

void MainWindowConnection::setLabelText(Label label, const std::string& text) {
    if (QLabel* target = labelOf(window_, label)) target->setText(QString::fromStdString(text));
}

// Only WindowText is changed. Turning red off restores the application palette's text colour, not
// whatever colour the label had before.
void MainWindowConnection::setLabelRed(Label label, bool red) {
    QLabel* target = labelOf(window_, label);
    if (!target) return;
    QPalette palette = target->palette();
    palette.setColor(
        QPalette::WindowText,
        red ? QColor(255, 0, 0) : QGuiApplication::palette().color(QPalette::WindowText));
    target->setPalette(palette);
}

void MainWindowConnection::setStatusBarPanel(int panel, const std::string& text) {
    // Out-of-range panels are dropped; for example, panel 3 is ignored with the three
    // StatusBar1Panels labels.
    if (panel < 0 || panel >= int(window_.form().StatusBar1Panels.size())) return;
    window_.form().StatusBar1Panels[panel]->setText(QString::fromStdString(text));
}

// The selector's current text, which is also what the tray shows once a connect starts.
std::string MainWindowConnection::lineText() const {
    return window_.lines().IPAddrTxt->currentText().toStdString();
}

std::string MainWindowConnection::areaText() const {
    return window_.lines().AreaTxt2->currentText().toStdString();
}

void MainWindowConnection::focusLineSelector() {
    window_.lines().IPAddrTxt->setFocus();
}

void MainWindowConnection::takeFocusedLineAsConnected() {
    window_.lines().lineList().takeFocusedLine();
}

void MainWindowConnection::focusLineList() {
    window_.lines().vt1->setFocus();
}

void MainWindowConnection::SelectNextLine() {
    window_.lines().lineList().SelectNextLine();
}

int MainWindowConnection::routeModeItem() const {
    return window_.form().routetype->currentIndex();
}

bool MainWindowConnection::pptpChecked() const {
    return window_.form().rb_pptp->isChecked();
}

bool MainWindowConnection::lp2pChecked() const {
    return window_.form().rb_lp2p->isChecked();
}

bool MainWindowConnection::strongEncryptionChecked() const {
    return window_.form().sCheckBox1->isChecked();
}

void MainWindowConnection::minimizeToTray() {
    window_.minimizeToTray();
}

void MainWindowConnection::setTrayHintToCaption() {
    window_.form().RzTrayIcon1->setToolTip(window_.windowTitle());
    publishTrayState();
}

// The setup's wait is shown over the status panel, its seconds in a label of their own:
// the status line keeps the text the setup began with.
void MainWindowConnection::showSetupProgress(std::chrono::milliseconds done,
                                             std::chrono::milliseconds total) {
    // A report with done at or past total ends the display, for example 30000 of 30000 ms: the
    // ticker stops and the busy step is hidden.
    if (done >= total) {
        setupTicker_.stop();
        window_.form().busy->hideStep();
        return;
    }
    // Only the first report of a wait captures the status text. Later reports keep it, so the step
    // shows the text the setup began with, even if the status label changes meanwhile.
    if (!setupTicker_.isActive()) {
        setupStatus_ = window_.form().statuslabel->text();
        setupTicker_.start();
    }
    // Each report re-bases the count: the reported time becomes the start and the clock restarts,
    // so ticks add only the time since the last report.
    setupStart_ = done;
    setupTotal_ = total;
    setupClock_.start();
    showSetupSeconds();
}

void MainWindowConnection::showSetupSeconds() {
    // Worked example: a report of 4000 ms, then 2500 ms on the clock, gives 6 seconds. With a
    // total of 30000 ms the step reads "6/30" plus the unit. Integer division drops the fractions.
    const long long seconds = (setupStart_.count() + setupClock_.elapsed()) / 1000;
    const std::string unit =
        settings::PickWording(context_.state.UiLanguage.load(), main_texts::kSecondsUnit);
    window_.form().busy->showStep(setupStatus_,
                                  QString("%1/%2").arg(seconds).arg(setupTotal_.count() / 1000) +
                                      QString::fromStdString(unit));
}

// Idle and failed count as not in use.
bool MainWindowConnection::lineInUse() const {
    return phase_ == connection::ConnectionPhase::connecting ||
           phase_ == connection::ConnectionPhase::connected;
}

void MainWindowConnection::showConnectionPhase(connection::ConnectionPhase phase) {
    phase_ = phase;
    // The line name is taken once, on entering connecting, and kept through connected. A selector
    // changed during the connection does not alter the tray text.
    if (phase == connection::ConnectionPhase::connecting) phaseLine_ = lineText();
    // Without a connection the label names the line the next connect would use.
    if (!lineInUse()) window_.lines().showSelectedLine();
    publishTrayState();
}

// The tooltip is the window title, a newline, then the phase text. Connecting and connected append
// the line name; failed shows none.
void MainWindowConnection::publishTrayState() {
    using connection::ConnectionPhase;
    using platform::TrayState;
    // The language is read on each call, so a language switch shows at the next phase change.
    const int language = context_.state.UiLanguage.load();
    auto pick = [language](const settings::Wording& text) {
        return settings::PickWording(language, text);
    };
    TrayState state = TrayState::idle;
    std::string line = pick(main_texts::kTrayIdle);
    switch (phase_) {
        case ConnectionPhase::idle:
            break;
        case ConnectionPhase::connecting:
            state = TrayState::connecting;
            line = pick(main_texts::kTrayConnecting) + phaseLine_;
            break;
        case ConnectionPhase::connected:
            state = TrayState::connected;
            line = pick(main_texts::kTrayConnected) + phaseLine_;
            break;
        case ConnectionPhase::failed:
            state = TrayState::error;
            line = pick(main_texts::kTrayFailed);
            break;
    }
    context_.dialogs.trayState(state, window_.windowTitle().toStdString() + "\n" + line);
}

void MainWindowConnection::stopBatchLatencyTest() {
    window_.lines().stopBatchLatencyTest();
}

}  // namespace norvak::ui
