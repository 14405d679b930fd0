#pragma once

#include <QMainWindow>
#include <QMargins>
#include <array>
#include <memory>

#include "service/login_view.h"
#include "settings/languages.h"
#include "settings/settings_store.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;

namespace norvak::netconfig {
class NetworkConfigurator;
}
namespace norvak::platform {
class HotKeys;
struct Platform;
}  // namespace norvak::platform

namespace norvak::ui {

class BusyIndicator;
class HtmlView;
class MainWindowConnection;
class MainWindowLines;
class MainWindowOptions;
struct UiContext;

// The main window's own controls, each with its designed name, as its layout code
// (main_window_form.cpp) builds them; owned by the window through Qt's parents. The line
// list's and the options group's controls are held by their parts (MainWindowLines,
// MainWindowOptions), which are the views their subsystems see.
struct MainWindowForm {
    // The client area with the designed controls, inside the scroll area clientScroll.
    QScrollArea* clientScroll = nullptr;
    QWidget* client = nullptr;

    // The pages from the service host: the banner across the top, the news beside the
    // options.
    HtmlView* web1 = nullptr;
    HtmlView* web2 = nullptr;

    // The connection's controls: the box GroupBox2 with the mode choice (the line selector
    // inside it is the line list's), the connect and hang-up buttons.
    QGroupBox* GroupBox2 = nullptr;
    QLabel* sLabel4 = nullptr;
    QRadioButton* rb_pptp = nullptr;
    QRadioButton* rb_lp2p = nullptr;
    QCheckBox* sCheckBox1 = nullptr;
    QPushButton* btn_conn = nullptr;
    QPushButton* btn_disconn = nullptr;
    // Never shown: the route and protocol controls.
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel5 = nullptr;
    QComboBox* routetype = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QPushButton* btn_conn2 = nullptr;
    std::array<QPushButton*, 3> diagnosticButtons{};

    // The status panel at the foot; the current line's label in it is the line list's.
    QFrame* Panel1 = nullptr;
    QLabel* statuslabel = nullptr;
    QLabel* protocollabel = nullptr;
    QLabel* localiplabel = nullptr;
    QLabel* datalabel = nullptr;
    QLabel* userlabel = nullptr;
    // Over the panel while a backend exchange or a long step runs.
    BusyIndicator* busy = nullptr;

    // Stores of values beyond the right edge, which other parts write and nobody sees.
    QLabel* LabelSpeed = nullptr;
    QLabel* LabelDataXmit = nullptr;
    QLabel* LabelDataRecv = nullptr;
    QLabel* connname = nullptr;
    QLabel* clientip = nullptr;
    QLabel* serverip = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* sLabel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Lab_card = nullptr;
    QFrame* pan_button = nullptr;
    QLabel* lbl_info = nullptr;
    QPushButton* btn_zz = nullptr;
    QStatusBar* sb001 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 3> StatusBar1Panels{};
    QComboBox* com_game = nullptr;

    // The menu bar mm1.
    QMenuBar* mm1 = nullptr;
    QMenu* N2 = nullptr;  // account
    QAction *N11 = nullptr, *N3 = nullptr, *N4 = nullptr, *N10 = nullptr;
    QMenu* H1 = nullptr;  // help, never shown
    QAction *V1 = nullptr, *A1 = nullptr, *N12 = nullptr, *N13 = nullptr;
    QAction* N1 = nullptr;  // about
    QMenu* O1 = nullptr;
    QAction* N14 = nullptr;  // refreshes the line list
    QAction* L2TPQ1 = nullptr;
    QAction* N15 = nullptr;            // advanced settings
    QAction* onechangeline = nullptr;  // never shown: the hot key's and --change-line's

    // The tray icon, hidden until the login succeeded, and its menu taskmenu1.
    QSystemTrayIcon* RzTrayIcon1 = nullptr;
    QMenu* taskmenu1 = nullptr;
    QAction *N9 = nullptr, *N7 = nullptr, *N5 = nullptr, *N6 = nullptr, *N16 = nullptr,
            *N8 = nullptr;
};

// Tfrmmain, the program's main window. Created first and hidden; its creation shows the
// login window modally (FormCreate); it is shown once the login succeeded and runs its
// one-time initialisation one second after its first showing. Its behaviour is in
// main_window.cpp; main_window_form.cpp builds its controls (form(), and the parts'
// controls in the layout order), fits them to the screen and holds all signal wiring
// (connectSignals). The parts with behaviour of their own are adapters it composes: the
// line list and both latency tests (lines()), the connection (connection()), and the
// options group (options(), seen by the settings store through mainOptions()).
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

    // Connection: the handlers hand over to the connection; before it exists (the login
    // still runs) they do nothing.
    void btn_connClick();  // also N5, N18
    void btn_conn2Click();
    void btn_disconnClick();  // also N6
    void rb_pptpClick();
    void rb_lp2pClick();
    void L2TPQ1Click();
    // The hidden menu item onechangeline: the manual line change (hot key, --change-line).
    void onechangelineClick();
    // btn_conn is enabled while the connection allows a connect and no backend exchange
    // waits (a connect would start one inside it).
    void setConnectAllowed(bool allowed);
    void setExchangeWaiting(bool waiting);

    // The change-IP hot key: registered and released by the option's load and save and by
    // the close; a press clicks onechangeline.
    void SetHotKeyClick(unsigned virtualKey);
    void ReleaseHotKey();
    void HotKeyDown();
    platform::HotKeys& hotKeys();
    bool connected() const;
    // FormClose steps 4 to 7: service route, local network block, DNS, hang-up and entry.
    void runConnectionCloseSteps();
    MainWindowConnection* connection() { return connection_.get(); }

    // The window's own controls: pages, connection controls, status panel and stores,
    // menus and tray icon.
    MainWindowForm& form() { return form_; }
    // The line list and the latency tests, with the handlers of their controls.
    MainWindowLines& lines() { return *lines_; }

    // Tray and menus.
    void N1Click();  // about box, also N8
    void N7Click();  // tray exit
    void N9Click();  // restore from the tray
    void minimizeToTray();
    void FormKeyPress(int key);
    // Fits the window into the screen's available area: gives up height (line tree, area
    // bar, news page) on a screen too short for the design, lets the client area scroll
    // when that is not enough, and places the window's frame inside the area.
    void fitToScreen();
    // The client area with the designed controls (inside the window's scroll area).
    QWidget* client() const { return form_.client; }
    // Account and advanced settings dialogs, each created for one modal showing.
    void N11Click();  // registration
    void N3Click();   // recharge
    void N4Click();   // password change
    void N15Click();  // advanced settings, also N16

    // Close: the question and the option check, then the close sequence, which ends the
    // program with exit code 0.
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
    // main_window_form.cpp
    void buildLayout();
    void buildMenus();
    void buildOffscreenStores();
    void buildTimers();
    void buildBusyIndicator();  // over the status panel
    void connectSignals();      // every signal of the controls and the parts, in one place

    void createSubsystems();
    void createConnection();
    std::string wording(const settings::Wording& text) const;
    std::string applicationTitle() const;
    platform::Platform& ports();
    void applyConnectEnabled();
    void hotKeyRefused(unsigned virtualKey);

    UiContext& context_;
    MainWindowForm form_;
    bool built_ = false;
    bool buildAfterLogin_ = false;
    bool shownOnce_ = false;
    bool closing_ = false;
    bool terminating_ = false;
    bool connectAllowed_ = true;
    bool exchangeWaiting_ = false;
    // The key whose refusal (another program holds it) was told, so it is told once.
    unsigned hotKeyTakenNoted_ = 0;
    // The key the desktop later assigned nothing to, told once until another key is asked.
    unsigned hotKeyRefusedNoted_ = 0;
    std::unique_ptr<platform::HotKeys> noHotKeys_;  // when the ports bring none
    int heightGivenUp_ = 0;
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
    std::unique_ptr<MainWindowConnection> connection_;  // from FormCreate, after the login
};

}  // namespace norvak::ui
