// The connection part of Tfrmmain: the view over its controls, and its connection handlers.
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
#include "ui/main_window_dial_controls.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_status.h"
#include "ui/main_window_texts.h"
#include "ui/ui_context.h"

namespace norvak::ui {

using connection::Control;
using connection::Label;

MainWindowConnection::MainWindowConnection(Tfrmmain& window, connection::ConnectionRecords records,
                                           UiContext& context, platform::Platform& ports,
                                           connection::EventPump* events)
    : window_(window), context_(context) {
    connection::ConnectionPorts all{*ports.dialUp,       context.http,
                                    context.registry,    *ports.services,
                                    *ports.browserData,  context.dialogs,
                                    *ports.hostResolver, *ports.clock,
                                    *ports.random,       events ? *events : qtEvents_};
    controller_ = std::make_unique<connection::ConnectionController>(records, all, *this);
    if (ports.pinger) controller_->useEchoPinger(*ports.pinger);
    if (ports.uplinkWatcher) controller_->watchUplink(*ports.uplinkWatcher);
    if (ports.sleepWatcher) controller_->watchSleep(*ports.sleepWatcher);
    lineChange_ = std::make_unique<connection::LineChange>(
        *controller_, *this, *this, records.client, records.settings, *ports.browserData,
        context.dialogs, all.events);
    setupTicker_.setInterval(1000);
    QObject::connect(&setupTicker_, &QTimer::timeout, [this] { showSetupSeconds(); });
}

MainWindowConnection::~MainWindowConnection() = default;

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
            widget = w.dialControls().routetype;
            break;
        case Control::sCheckBox1:
            widget = w.dialControls().sCheckBox1;
            break;
        case Control::btn_conn:
            w.dialControls().setConnectAllowed(enabled);
            return;
        case Control::btn_disconn:
            widget = w.dialControls().btn_disconn;
            break;
        case Control::rb_pptp:
            widget = w.dialControls().rb_pptp;
            break;
        case Control::rb_lp2p:
            widget = w.dialControls().rb_lp2p;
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
            widget = w.status().com_game;
            break;
        case Control::btn_zz:
            widget = w.status().btn_zz;
            break;
    }
    if (widget) widget->setEnabled(enabled);
}

namespace {

QLabel* labelOf(Tfrmmain& window, Label label) {
    switch (label) {
        case Label::statuslabel:
            return window.status().statuslabel;
        case Label::linelabel:
            return window.lines().linelabel;
        case Label::datalabel:
            return window.status().datalabel;
        case Label::protocollabel:
            return window.status().protocollabel;
    }
    return nullptr;
}

}  // namespace

void MainWindowConnection::setLabelText(Label label, const std::string& text) {
    if (QLabel* target = labelOf(window_, label)) target->setText(QString::fromStdString(text));
}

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
    if (panel < 0 || panel >= int(window_.status().StatusBar1Panels.size())) return;
    window_.status().StatusBar1Panels[panel]->setText(QString::fromStdString(text));
}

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
    return window_.dialControls().routetype->currentIndex();
}

bool MainWindowConnection::pptpChecked() const {
    return window_.dialControls().rb_pptp->isChecked();
}

bool MainWindowConnection::lp2pChecked() const {
    return window_.dialControls().rb_lp2p->isChecked();
}

bool MainWindowConnection::strongEncryptionChecked() const {
    return window_.dialControls().sCheckBox1->isChecked();
}

void MainWindowConnection::minimizeToTray() {
    window_.minimizeToTray();
}

void MainWindowConnection::setTrayHintToCaption() {
    window_.menus().RzTrayIcon1->setToolTip(window_.windowTitle());
    publishTrayState();
}

// The setup's wait is shown over the status panel, its seconds in a label of their own:
// the status line keeps the text the setup began with.
void MainWindowConnection::showSetupProgress(std::chrono::milliseconds done,
                                             std::chrono::milliseconds total) {
    if (done >= total) {
        setupTicker_.stop();
        window_.status().busy->hideStep();
        return;
    }
    if (!setupTicker_.isActive()) {
        setupStatus_ = window_.status().statuslabel->text();
        setupTicker_.start();
    }
    setupStart_ = done;
    setupTotal_ = total;
    setupClock_.start();
    showSetupSeconds();
}

void MainWindowConnection::showSetupSeconds() {
    const long long seconds = (setupStart_.count() + setupClock_.elapsed()) / 1000;
    const std::string unit =
        settings::PickWording(context_.state.UiLanguage.load(), main_texts::kSecondsUnit);
    window_.status().busy->showStep(setupStatus_,
                                    QString("%1/%2").arg(seconds).arg(setupTotal_.count() / 1000) +
                                        QString::fromStdString(unit));
}

bool MainWindowConnection::lineInUse() const {
    return phase_ == connection::ConnectionPhase::connecting ||
           phase_ == connection::ConnectionPhase::connected;
}

void MainWindowConnection::showConnectionPhase(connection::ConnectionPhase phase) {
    phase_ = phase;
    if (phase == connection::ConnectionPhase::connecting) phaseLine_ = lineText();
    // Without a connection the label names the line the next connect would use.
    if (!lineInUse()) window_.lines().showSelectedLine();
    publishTrayState();
}

void MainWindowConnection::publishTrayState() {
    using connection::ConnectionPhase;
    using platform::TrayState;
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

void Tfrmmain::createConnection() {
    platform::Platform& bundle = ports();
    connection_ = std::make_unique<MainWindowConnection>(
        *this,
        connection::ConnectionRecords{context_.state, clientSettings_, *store_, mainOptions(),
                                      *network_},
        context_, bundle);
    onechangetime = &connection_->lineChange().onechangetime;
    lines_->setLineLabelFollowsSelector([this] { return !connection_->lineInUse(); });
}

// Tfrmmain's connection handlers. Before the connection exists (the login still runs)
// they do nothing.

void Tfrmmain::connectConnectionControls() {
    connect(dial_->btn_conn, &QPushButton::clicked, this, &Tfrmmain::btn_connClick);
    connect(dial_->btn_conn2, &QPushButton::clicked, this, &Tfrmmain::btn_conn2Click);
    connect(dial_->btn_disconn, &QPushButton::clicked, this, &Tfrmmain::btn_disconnClick);
    connect(dial_->rb_pptp, &QRadioButton::clicked, this, &Tfrmmain::rb_pptpClick);
    connect(dial_->rb_lp2p, &QRadioButton::clicked, this, &Tfrmmain::rb_lp2pClick);
    connect(menus_->N5, &QAction::triggered, this, &Tfrmmain::btn_connClick);
    connect(menus_->N6, &QAction::triggered, this, &Tfrmmain::btn_disconnClick);
    connect(lines_->N18, &QAction::triggered, this, &Tfrmmain::btn_connClick);
    connect(menus_->L2TPQ1, &QAction::triggered, this, &Tfrmmain::L2TPQ1Click);
    connect(menus_->onechangeline, &QAction::triggered, this, &Tfrmmain::onechangelineClick);
}

void Tfrmmain::btn_connClick() {
    if (connection_) connection_->controller().btn_connClick();
}

void Tfrmmain::btn_conn2Click() {
    if (connection_) connection_->controller().btn_conn2Click();
}

void Tfrmmain::btn_disconnClick() {
    if (connection_) connection_->controller().btn_disconnClick();
}

void Tfrmmain::onechangelineClick() {
    // The hot key has no control to lock: a press while an exchange waits is not taken.
    if (context_.exchanges && context_.exchanges->waiting()) return;
    if (connection_) connection_->lineChange().onechangelineClick();
}

void Tfrmmain::rb_pptpClick() {
    if (connection_) connection_->controller().rb_pptpClick();
}

void Tfrmmain::rb_lp2pClick() {
    if (connection_) connection_->controller().rb_lp2pClick();
}

void Tfrmmain::L2TPQ1Click() {
    if (connection_) connection_->controller().L2TPQ1Click();
}

bool Tfrmmain::connected() const {
    return connection_ && connection_->controller().state().connected == 1;
}

void Tfrmmain::runConnectionCloseSteps() {
    if (connection_) connection_->closeSteps();
}

}  // namespace norvak::ui
