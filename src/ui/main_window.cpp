// Tfrmmain's behaviour: creation and the one-time initialisation, the login's view, the
// connection handlers, the change-IP hot key, tray and menus, and the close. Its controls
// and their wiring are built in main_window_form.cpp.
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "lines/line_list_controller.h"
#include "netconfig/network_configurator.h"
#include "netconfig/route_scripts.h"
#include "platform/dialogs.h"
#include "platform/hot_keys.h"
#include "platform/platform.h"
#include "service/client_state.h"
#include "service/endpoints.h"
#include "service/login_exchange.h"
#include "settings/languages.h"
#include "ui/account_windows.h"
#include "ui/advanced_settings_window.h"
#include "ui/caption_applier.h"
#include "ui/caption_fit.h"
#include "ui/elided_label.h"
#include "ui/exchange_runner.h"
#include "ui/hint_style.h"
#include "ui/html_view.h"
#include "ui/login_window.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"
#include "ui/main_window_texts.h"
#include "ui/qt_dialogs.h"
#include "ui/single_latency_window.h"
#include "ui/ui_context.h"
#include "util/label_text.h"

namespace norvak::ui {

Tfrmmain::Tfrmmain(UiContext& context, Build build)
    : QMainWindow(nullptr),
      context_(context),
      options_(std::make_unique<MainWindowOptions>(*this)),
      lines_(std::make_unique<MainWindowLines>(*this, context)) {
    setObjectName("Tfrmmain");
    buildAfterLogin_ = build == Build::AfterLogin;
    if (!buildAfterLogin_) ensureBuilt();
    setWindowTitle(QString::fromStdString(settings::applicationTitle(context_.state.UiLanguage)));
}

void Tfrmmain::ensureBuilt() {
    if (built_) return;
    built_ = true;
    buildLayout();
    for (QLabel* status : {form_.statuslabel, form_.protocollabel, lines_->linelabel,
                           form_.localiplabel, form_.datalabel, form_.userlabel})
        elideWhenTooLong(*status);
    // A language the login applied before the controls existed reaches them now.
    if (buildAfterLogin_ && context_.state.UiLanguage != 0)
        applyCaptions(*this, settings::CaptionWindow::main, context_.state.UiLanguage);
    // The line tree and the news page give up the height a group needs for its captions.
    yieldHeightToCaptions(*lines_->vt1);
    yieldHeightToCaptions(*form_.web2);
    fitCaptions(*this);
    buildBusyIndicator();
    createSubsystems();
    connectSignals();
}

Tfrmmain::~Tfrmmain() {
    hotKeys().setHandler({});  // the ports may outlive the window
    hotKeys().setRefusedHandler({});
    if (auto* dialogs = dynamic_cast<QtDialogs*>(&context_.dialogs)) dialogs->setTrayIcon(nullptr);
}

platform::Platform& Tfrmmain::ports() {
    // The window works on the program's ports only: a missing one stops the start.
    platform::Platform* bundle = context_.ports;
    std::string missing = bundle ? "" : "all";
    if (bundle) {
        auto check = [&missing](const auto& port, const char* name) {
            if (!port) missing += (missing.empty() ? "" : ", ") + std::string(name);
        };
        check(bundle->pinger, "pinger");
        check(bundle->routes, "routes");
        check(bundle->dns, "dns");
        check(bundle->clock, "clock");
        check(bundle->random, "random");
        check(bundle->hostResolver, "hostResolver");
        check(bundle->dialUp, "dialUp");
        check(bundle->services, "services");
        check(bundle->browserData, "browserData");
    }
    if (!missing.empty())
        throw std::logic_error("the main window was started without these ports: " + missing);
    return *bundle;
}

void Tfrmmain::createSubsystems() {
    platform::Platform& bundle = ports();
    store_ = std::make_unique<settings::SettingsStore>(context_.registry, clientSettings_,
                                                       context_.state.UiLanguage);
    network_ = std::make_unique<netconfig::NetworkConfigurator>(*bundle.routes, *bundle.dns);
    lines_->createSubsystems(*store_, *bundle.pinger);
}

settings::MainOptionsView& Tfrmmain::mainOptions() {
    return options_->storeView();
}

void Tfrmmain::showWarning(const std::string& text) {
    context_.dialogs.warning(applicationTitle(), text);
}

bool Tfrmmain::FormCreate() {
    // The IP configuration functions are the route and adapter ports: nothing to bind.
    setWindowTitle(QString::fromStdString(settings::applicationTitle(context_.state.UiLanguage)));
    // The advanced settings' creation fills the DNS choice and the tray option of the
    // settings before the login; its controls are built only when it is opened.
    loadAdvancedSettings(context_, clientSettings_);
    {
        Tfrmlogin login(context_, this);
        login.FormCreate();
        login.exec();
    }
    ensureBuilt();
    createConnection();  // the dial-up components
    if (!context_.state.loggedIn) {
        FormClose();  // finds nothing to save or undo
        return false;
    }

    form_.RzTrayIcon1->setToolTip(windowTitle());
    if (QSystemTrayIcon::isSystemTrayAvailable()) form_.RzTrayIcon1->show();
    if (auto* dialogs = dynamic_cast<QtDialogs*>(&context_.dialogs))
        dialogs->setTrayIcon(form_.RzTrayIcon1);

    applyHintTimings(*this);
    return true;
}

void Tfrmmain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    fitToScreen();
    if (shownOnce_) return;
    shownOnce_ = true;
    FormShow();
}

void Tfrmmain::FormShow() {
    context_.state.mainInitPending = "2";
    mainshow->start();
}

void Tfrmmain::mainshowTimer() {
    if (context_.state.mainInitPending == "2") {
        service::ClientState& state = context_.state;
        // Each step is guarded by itself: a failure skips the rest of that step only.
        // Area list, click on the saved area and the line label are the line list's steps;
        // the route mode and the adapter's DNS servers the network configuration's.
        const std::function<void()> steps[] = {
            [&] { lines_->lineList().initialiseView(); },
            [&] { service::deriveConnectKeys(state); },
            [&] { network_->initialise(form_.routetype->currentIndex(), state.serviceIp); },
            [&] { store_->LoadMainOptions(mainOptions()); },
            [&] {
                form_.web1->navigate(
                    service::hostUrl(state.primaryHost, service::paths::kMainTopPage));
                form_.web2->navigate(
                    service::hostUrl(state.primaryHost, service::paths::kNewsPage));
            },
        };
        for (const auto& step : steps) {
            try {
                step();
            } catch (const std::exception&) {
            }
        }
        lines_->updatePlaceholder();  // a login without lines says so here
    }
    context_.state.mainInitPending = "1";
    mainshow->stop();
}

void Tfrmmain::vercheckTimer() {
    if (!service::versionNoticeTick(context_.state, context_.dialogs)) vercheck->stop();
}

void Tfrmmain::setUserLabel(const std::string& text) {
    ensureBuilt();
    form_.userlabel->setText(QString::fromStdString(util::labelText(text)));
}

void Tfrmmain::setStatusLabel(const std::string& text) {
    ensureBuilt();
    form_.statuslabel->setText(QString::fromStdString(util::labelText(text)));
}

void Tfrmmain::setLocalIpLabel(const std::string& text) {
    ensureBuilt();
    form_.localiplabel->setText(QString::fromStdString(util::labelText(text)));
}

void Tfrmmain::selectFirstRouteType() {
    ensureBuilt();
    form_.routetype->setCurrentIndex(0);
}

void Tfrmmain::startVersionNotice() {
    ensureBuilt();
    vercheck->start();
}

// Connection.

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

// The connection handlers. Before the connection exists (the login still runs) they do
// nothing.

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

void Tfrmmain::setConnectAllowed(bool allowed) {
    connectAllowed_ = allowed;
    applyConnectEnabled();
}

void Tfrmmain::setExchangeWaiting(bool waiting) {
    exchangeWaiting_ = waiting;
    applyConnectEnabled();
}

void Tfrmmain::applyConnectEnabled() {
    if (form_.btn_conn) form_.btn_conn->setEnabled(connectAllowed_ && !exchangeWaiting_);
}

// The change-IP hot key: the desktop's global key through the HotKeys port.

platform::HotKeys& Tfrmmain::hotKeys() {
    platform::Platform& bundle = ports();
    if (bundle.hotKeys) return *bundle.hotKeys;
    if (!noHotKeys_) noHotKeys_ = std::make_unique<platform::UnavailableHotKeys>();
    return *noHotKeys_;
}

void Tfrmmain::SetHotKeyClick(unsigned virtualKey) {
    // Another key is asked: a later refusal of the earlier one is told again.
    if (virtualKey != hotKeyRefusedNoted_) hotKeyRefusedNoted_ = 0;
    const platform::HotKeys::Result result = hotKeys().registerKey(virtualKey);
    if (result != platform::HotKeys::Result::Taken) {
        hotKeyTakenNoted_ = 0;
        return;
    }
    // Told once per key: the options are saved again at every connect.
    if (hotKeyTakenNoted_ == virtualKey) return;
    hotKeyTakenNoted_ = virtualKey;
    const std::string name = platform::hotKeyName(virtualKey).value_or("");
    context_.dialogs.warning(applicationTitle(), wording(main_texts::kHotKeyTaken) + name);
}

void Tfrmmain::ReleaseHotKey() {
    try {
        hotKeys().release();
    } catch (...) {
        // failures are ignored
    }
    hotKeyTakenNoted_ = 0;
    hotKeyRefusedNoted_ = 0;
}

void Tfrmmain::hotKeyRefused(unsigned virtualKey) {
    // Told once per key: a desktop that refused may be asked again at every connect.
    if (hotKeyRefusedNoted_ == virtualKey) return;
    hotKeyRefusedNoted_ = virtualKey;
    std::string text = wording(main_texts::kHotKeyNotAssigned);
    const std::string::size_type at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, platform::hotKeyName(virtualKey).value_or(""));
    context_.dialogs.warning(applicationTitle(), text);
}

void Tfrmmain::HotKeyDown() {
    form_.onechangeline->trigger();
}

// Tray icon, menus with something to do, and the Enter key.

std::string Tfrmmain::wording(const settings::Wording& text) const {
    return settings::PickWording(context_.state.UiLanguage.load(), text);
}

std::string Tfrmmain::applicationTitle() const {
    return settings::applicationTitle(context_.state.UiLanguage.load());
}

void Tfrmmain::N11Click() {
    TForm2 window(
        context_, [this] { return connected(); }, this);
    window.exec();
}

void Tfrmmain::N3Click() {
    TForm3 window(
        context_, [this] { return connected(); }, this);
    window.exec();
}

void Tfrmmain::N4Click() {
    TForm4 window(
        context_, [this] { return connected(); }, this);
    window.exec();
}

void Tfrmmain::N15Click() {
    // Its creation reloads the stored values into the settings.
    TForm7 window(
        context_, clientSettings_, [this] { return connected(); }, &network_->dns(), this);
    window.exec();
}

void Tfrmmain::N1Click() {
    context_.dialogs.message(applicationTitle(), wording(main_texts::kAbout));
}

void Tfrmmain::N7Click() {
    if (connected()) btn_disconnClick();
    close();
}

void Tfrmmain::N9Click() {
    showNormal();
    raise();
    activateWindow();
}

void Tfrmmain::minimizeToTray() {
    // Without a notification area the window is minimised instead of vanishing.
    if (form_.RzTrayIcon1->isVisible()) {
        hide();
    } else {
        showMinimized();
    }
}

void Tfrmmain::FormKeyPress(int key) {
    // Enter connects like the button, and only while the button could be clicked: never
    // while connecting, connected or inside the procedure's waits.
    if (key == 13 && form_.btn_conn->isEnabled()) btn_connClick();
}

void Tfrmmain::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control did not take reach the window. A held key's repeats are
    // not new presses.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) FormKeyPress(13);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Close: the question and the option check (FormCloseQuery), then the close sequence
// (FormClose), which puts the computer's network configuration back and ends the program.

void Tfrmmain::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool Tfrmmain::FormCloseQuery() {
    if (connected() &&
        !context_.dialogs.question(applicationTitle(), wording(main_texts::kCloseWhileConnected))) {
        showMinimized();
        return false;
    }
    // A failed check has shown its warning.
    return store_->CheckMainOptions(mainOptions());
}

void Tfrmmain::closeForTermination() {
    if (closing_ || terminating_) return;
    terminating_ = true;
    if (connection_) {  // past the login (before it nothing was changed)
        if (connected()) btn_disconnClick();
        FormClose();
    }
    // Ends every event loop, the login window's and a nested wait the signal came in
    // included, and makes later ones return at once: what was interrupted changes nothing
    // more (the network configurator is closed) and the program ends.
    QCoreApplication::exit(0);
}

void Tfrmmain::FormClose() {
    closing_ = true;
    // The selection and the options are saved only once the one-time initialisation has
    // loaded them: a close in the first second after the login would otherwise replace
    // the saved values with the controls' initial ones.
    if (context_.state.loggedIn && context_.state.mainInitPending == "1") {
        lines_->lineList().saveSelection();  // a refused write is swallowed
        store_->SaveMainOptions(mainOptions());
    }
    ReleaseHotKey();
    lines_->stopBatchLatencyTest();
    if (connection_) {
        runConnectionCloseSteps();  // service route, local block, DNS, hang-up, entry
    } else {
        network_->atClose();
    }
    form_.RzTrayIcon1->hide();
    try {
        netconfig::deleteRouteScripts(
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    } catch (const std::exception&) {
    }
    // The message loop ends with exit code 0 once the close has returned, also when
    // another top-level window (the single test window) is still open.
    lines_->singleLatencyWindow().close();
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

}  // namespace norvak::ui
