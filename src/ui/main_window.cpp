#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <stdexcept>

#include "lines/line_list_controller.h"
#include "netconfig/network_configurator.h"
#include "platform/platform.h"
#include "service/client_state.h"
#include "service/login_exchange.h"
#include "settings/languages.h"
#include "ui/advanced_settings_window.h"
#include "ui/busy_indicator.h"
#include "ui/caption_applier.h"
#include "ui/caption_fit.h"
#include "ui/elided_label.h"
#include "ui/exchange_runner.h"
#include "ui/hint_style.h"
#include "ui/html_view.h"
#include "ui/login_window.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_dial_controls.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_options.h"
#include "ui/main_window_pages.h"
#include "ui/main_window_status.h"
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
      lines_(std::make_unique<MainWindowLines>(*this, context)),
      dial_(std::make_unique<MainWindowDialControls>()),
      menus_(std::make_unique<MainWindowMenus>()),
      pages_(std::make_unique<MainWindowPages>(context)),
      status_(std::make_unique<MainWindowStatus>()) {
    setObjectName("Tfrmmain");
    buildAfterLogin_ = build == Build::AfterLogin;
    if (!buildAfterLogin_) ensureBuilt();
    setWindowTitle(QString::fromStdString(settings::applicationTitle(context_.state.UiLanguage)));
}

void Tfrmmain::ensureBuilt() {
    if (built_) return;
    built_ = true;
    buildLayout();
    for (QLabel* status : {status_->statuslabel, status_->protocollabel, lines_->linelabel,
                           status_->localiplabel, status_->datalabel, status_->userlabel})
        elideWhenTooLong(*status);
    // A language the login applied before the controls existed reaches them now.
    if (buildAfterLogin_ && context_.state.UiLanguage != 0)
        applyCaptions(*this, settings::CaptionWindow::main, context_.state.UiLanguage);
    // The line tree and the news page give up the height a group needs for its captions.
    yieldHeightToCaptions(*lines_->vt1);
    yieldHeightToCaptions(*pages_->web2);
    fitCaptions(*this);
    buildBusyState();
    createSubsystems();
    connectBehaviour();
}

void Tfrmmain::buildBusyState() {
    service::ClientState& state = context_.state;
    status_->busy =
        new BusyIndicator(status_->Panel1, [&state] { return state.UiLanguage.load(); });
    if (!context_.exchanges) return;
    status_->busy->follow(*context_.exchanges);
    connect(context_.exchanges, &ExchangeRunner::waitsChanged, this,
            [this](bool waiting) { dial_->setExchangeWaiting(waiting); });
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

void Tfrmmain::connectBehaviour() {
    connect(mainshow, &QTimer::timeout, this, &Tfrmmain::mainshowTimer);
    connect(vercheck, &QTimer::timeout, this, &Tfrmmain::vercheckTimer);
    connectConnectionControls();
    lines_->connectControls();
    connect(menus_->N14, &QAction::triggered, lines_.get(), &MainWindowLines::RefreshLineList);
    connectTrayAndMenus();
    connectHotKey();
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
    createConnection();  // the dial-up components (main_window_connection.cpp)
    if (!context_.state.loggedIn) {
        FormClose();  // finds nothing to save or undo
        return false;
    }

    menus_->RzTrayIcon1->setToolTip(windowTitle());
    if (QSystemTrayIcon::isSystemTrayAvailable()) menus_->RzTrayIcon1->show();
    if (auto* dialogs = dynamic_cast<QtDialogs*>(&context_.dialogs))
        dialogs->setTrayIcon(menus_->RzTrayIcon1);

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
            [&] { network_->initialise(dial_->routetype->currentIndex(), state.serviceIp); },
            [&] { store_->LoadMainOptions(mainOptions()); },
            [&] { pages_->navigate(state.primaryHost); },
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
    status_->userlabel->setText(QString::fromStdString(util::labelText(text)));
}

void Tfrmmain::setStatusLabel(const std::string& text) {
    ensureBuilt();
    status_->statuslabel->setText(QString::fromStdString(util::labelText(text)));
}

void Tfrmmain::setLocalIpLabel(const std::string& text) {
    ensureBuilt();
    status_->localiplabel->setText(QString::fromStdString(util::labelText(text)));
}

void Tfrmmain::selectFirstRouteType() {
    ensureBuilt();
    dial_->routetype->setCurrentIndex(0);
}

void Tfrmmain::startVersionNotice() {
    ensureBuilt();
    vercheck->start();
}

}  // namespace norvak::ui
