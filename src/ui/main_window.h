#pragma once

#include <QMainWindow>
#include <QMargins>
#include <memory>

#include "service/login_view.h"
#include "settings/languages.h"
#include "settings/settings_store.h"

class QScrollArea;
class QTimer;

namespace norvak::netconfig {
class NetworkConfigurator;
}
namespace norvak::platform {
class HotKeys;
struct Platform;
}  // namespace norvak::platform

namespace norvak::ui {

class MainWindowConnection;
class MainWindowDialControls;
class MainWindowLines;
class MainWindowMenus;
class MainWindowOptions;
class MainWindowPages;
class MainWindowStatus;
struct UiContext;

// Tfrmmain, the program's main window. Created first and hidden; its creation shows the
// login window modally (FormCreate); it is shown once the login succeeded and runs its
// one-time initialisation one second after its first showing. The layout is built in
// main_window_layout.cpp, the behaviour in main_window.cpp and main_window_*.cpp (tray and
// menu handlers: _tray; close sequence: _close). Its parts are adapters it composes, each
// owning its controls: the line list and both latency tests (lines(), MainWindowLines),
// the status panel and the stores (status()), the connection (connection()) and its
// controls (dialControls()), the options group (options(), seen by the settings store
// through mainOptions()), the menus and the tray icon (menus()), and the pages (pages()).
class Tfrmmain : public QMainWindow, public service::LoginMainView {
    Q_OBJECT
  public:
    // Now: every control and subsystem is built by the constructor. AfterLogin: the
    // program's start, where the login window is to appear as soon as it can; the window
    // is built once the login closes (FormCreate), or earlier when the login exchange
    // writes to it. Either way the built window is the same.
    enum class Build { Now, AfterLogin };

    explicit Tfrmmain(UiContext& context, Build build = Build::Now);
    ~Tfrmmain() override;

    // Builds the controls and the subsystems, once.
    void ensureBuilt();

    // The creation step: login window (modal), tray icon. False when the login did not
    // succeed, and the program is to end.
    bool FormCreate();
    void FormShow();
    void mainshowTimer();
    void vercheckTimer();

    // LoginMainView
    void setUserLabel(const std::string& text) override;
    void setStatusLabel(const std::string& text) override;
    void setLocalIpLabel(const std::string& text) override;
    void selectFirstRouteType() override;
    void startVersionNotice() override;

    // Connection (main_window_connection.cpp): the handlers hand over to the connection.
    void btn_connClick();  // also N5, N18
    void btn_conn2Click();
    void btn_disconnClick();  // also N6
    void rb_pptpClick();
    void rb_lp2pClick();
    void L2TPQ1Click();
    // The hidden menu item onechangeline: the manual line change (hot key, --change-line).
    void onechangelineClick();

    // The change-IP hot key (main_window_hot_key.cpp): registered and released by the
    // option's load and save and by the close; a press clicks onechangeline.
    void SetHotKeyClick(unsigned virtualKey);
    void ReleaseHotKey();
    void HotKeyDown();
    platform::HotKeys& hotKeys();
    bool connected() const;
    // FormClose steps 4 to 7: service route, local network block, DNS, hang-up and entry.
    void runConnectionCloseSteps();
    MainWindowConnection* connection() { return connection_.get(); }
    // The connection's controls, which exist before the connection does.
    MainWindowDialControls& dialControls() { return *dial_; }
    // The menu bar, the tray icon and its menu.
    MainWindowMenus& menus() { return *menus_; }
    // The banner and news pages.
    MainWindowPages& pages() { return *pages_; }

    // The line list and the latency tests, with the handlers of their controls.
    MainWindowLines& lines() { return *lines_; }
    // The status panel and the stores of values beyond its right edge.
    MainWindowStatus& status() { return *status_; }

    // Tray and menus (main_window_tray.cpp).
    void N1Click();  // about box, also N8
    void N7Click();  // tray exit
    void N9Click();  // restore from the tray
    void minimizeToTray();
    void FormKeyPress(int key);
    // Fits the window into the screen's available area: gives up height (line tree, area
    // bar, news page) on a screen too short for the design, lets the client area scroll
    // when that is not enough, and places the window's frame inside the area
    // (main_window_screen_fit.cpp).
    void fitToScreen();
    // The client area with the designed controls (inside the window's scroll area).
    QWidget* client() const { return client_; }
    // Account and advanced settings dialogs, each created for one modal showing.
    void N11Click();  // registration
    void N3Click();   // recharge
    void N4Click();   // password change
    void N15Click();  // advanced settings, also N16

    // Close (main_window_close.cpp): the question and the option check, then the close
    // sequence, which ends the program with exit code 0.
    bool FormCloseQuery();
    void FormClose();
    // A close asked for from outside (termination signal, session end): no question and
    // no option check; a connection is ended as the tray exit ends it, then the close
    // sequence runs. During the login it only ends the program.
    void closeForTermination();

    // The records and subsystems the other parts of the window work with.
    settings::ClientSettings& clientSettings() { return clientSettings_; }
    settings::SettingsStore& settingsStore() { return *store_; }
    settings::MainOptionsView& mainOptions();
    // The options group sGroupBox1.
    MainWindowOptions& options() { return *options_; }
    netconfig::NetworkConfigurator& network() { return *network_; }

    // Warning box with the application title (the option checks).
    void showWarning(const std::string& text);

    // Timers, all created stopped. The connection's timers (dialupstatus, dialupcheck,
    // Timer2, rast12, statuscheck, statuscheck1, statuscheck2, autodialstatus,
    // autochangeline) belong to its controller.
    QTimer* mainshow;
    QTimer* vercheck;
    QTimer* onechangetime = nullptr;  // the line change's guard, from FormCreate on

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void buildLayout();  // main_window_layout.cpp
    void buildMenus();
    void buildOffscreenStores();
    void buildTimers();
    // The busy indicator over the status panel, and the connect button locked while an
    // exchange waits.
    void buildBusyState();
    void connectBehaviour();
    void createSubsystems();
    void connectTrayAndMenus();  // main_window_tray.cpp
    std::string wording(const settings::Wording& text) const;
    std::string applicationTitle() const;
    platform::Platform& ports();
    void connectConnectionControls();  // main_window_connection.cpp
    void createConnection();
    void connectHotKey();

    UiContext& context_;
    bool built_ = false;
    bool buildAfterLogin_ = false;
    bool shownOnce_ = false;
    bool closing_ = false;
    bool terminating_ = false;
    // The key whose refusal (another program holds it) was told, so it is told once.
    unsigned hotKeyTakenNoted_ = 0;
    // The key the desktop later assigned nothing to, told once until another key is asked.
    unsigned hotKeyRefusedNoted_ = 0;
    void hotKeyRefused(unsigned virtualKey);        // main_window_hot_key.cpp
    std::unique_ptr<platform::HotKeys> noHotKeys_;  // when the ports bring none
    int heightGivenUp_ = 0;
    QWidget* client_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    // The frame the window was last placed with: once the window manager's real frame
    // differs (it decorates the window after the first showing), it is placed again.
    QMargins placedFrame_;
    bool placed_ = false;

    // Declared before connection_, which uses them, so they outlive it.
    settings::ClientSettings clientSettings_;
    std::unique_ptr<settings::SettingsStore> store_;
    std::unique_ptr<MainWindowOptions> options_;  // from the constructor on
    std::unique_ptr<netconfig::NetworkConfigurator> network_;
    std::unique_ptr<MainWindowLines> lines_;            // from the constructor on
    std::unique_ptr<MainWindowDialControls> dial_;      // from the constructor on
    std::unique_ptr<MainWindowMenus> menus_;            // from the constructor on
    std::unique_ptr<MainWindowPages> pages_;            // from the constructor on
    std::unique_ptr<MainWindowStatus> status_;          // from the constructor on
    std::unique_ptr<MainWindowConnection> connection_;  // from FormCreate, after the login
};

}  // namespace norvak::ui
