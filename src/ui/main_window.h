#pragma once

#include <QMainWindow>
#include <array>
#include <vector>

#include "service/login_view.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QToolBox;
class QTreeWidget;

namespace norvak::ui {

class HtmlView;
struct UiContext;

// Tfrmmain, the program's main window. Created first and hidden; its creation shows the
// login window modally (FormCreate); it is shown once the login succeeded and runs its
// one-time initialisation one second after its first showing. The layout is built in
// main_window_layout.cpp, the behaviour in main_window.cpp.
class Tfrmmain : public QMainWindow, public service::LoginMainView {
    Q_OBJECT
  public:
    explicit Tfrmmain(UiContext& context);
    ~Tfrmmain() override;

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

    // Visible controls.
    HtmlView* web1;
    QToolBox* sb;
    QGroupBox* GroupBox2;
    QLabel* sLabel3;
    QComboBox* IPAddrTxt;
    QPushButton* cesu;
    QLabel* sLabel4;
    QRadioButton* rb_pptp;
    QRadioButton* rb_lp2p;
    QCheckBox* sCheckBox1;
    QPushButton* btn_speed;
    QLineEdit* linenametxt;
    QPushButton* linenamesearch;
    QTreeWidget* vt1;
    QPushButton* btn_conn;
    QPushButton* btn_disconn;
    QGroupBox* sGroupBox1;
    QCheckBox* aclcheck;
    QLineEdit* acltime;
    QLabel* sLabel6;
    QLabel* sLabel7;
    QCheckBox* shortcutkeycheck;
    QComboBox* shortcutname;
    QCheckBox* acldelcheck;
    QCheckBox* redialcheck;
    QLineEdit* redialtime;
    QLabel* sLabel8;
    QLabel* sLabel9;
    QCheckBox* stoplocalcheck;
    HtmlView* web2;
    QFrame* Panel1;
    QLabel* statuslabel;
    QLabel* protocollabel;
    QLabel* linelabel;
    QLabel* localiplabel;
    QLabel* datalabel;
    QLabel* userlabel;

    // Hidden controls.
    QComboBox* AreaTxt2;
    QLabel* sLabel2;
    QLabel* sLabel5;
    QComboBox* routetype;
    QRadioButton* sRadioButton1;
    QPushButton* btn_conn2;
    std::array<QPushButton*, 3> diagnosticButtons;

    // Controls placed outside the client area: stores of values for other parts.
    QLabel* LabelSpeed;
    QLabel* LabelDataXmit;
    QLabel* LabelDataRecv;
    QLabel* connname;
    QLabel* clientip;
    QLabel* serverip;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* sLabel1;
    QGroupBox* GroupBox1;
    QLabel* Lab_card;
    QFrame* pan_button;
    QLabel* lbl_info;
    QPushButton* btn_zz;
    QStatusBar* sb001;
    QStatusBar* StatusBar1;
    std::array<QLabel*, 3> StatusBar1Panels;
    QComboBox* AreaTxt;
    QComboBox* com_game;

    // Menus.
    QMenu* N2;
    QAction *N11, *N3, *N4, *N10;
    QMenu* H1;
    QAction *V1, *A1, *N12, *N13;
    QAction* N1;
    QMenu* O1;
    QAction *N14, *L2TPQ1;
    QAction* N15;
    QAction* onechangeline;
    QMenu* taskmenu1;
    QAction *N9, *N7, *N5, *N6, *N16, *N8;
    QMenu* linemenu;
    QAction *N17, *N18, *N19;

    QSystemTrayIcon* RzTrayIcon1;

    // Timers, all created stopped.
    QTimer* mainshow;
    QTimer* Timer1;
    QTimer* Timer2;
    QTimer* rast12;
    QTimer* dialupcheck;
    QTimer* dialupstatus;
    QTimer* autodialstatus;
    QTimer* statuscheck;
    QTimer* statuscheck1;
    QTimer* statuscheck2;
    QTimer* vercheck;
    QTimer* autochangeline;
    QTimer* onechangetime;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildLayout();  // main_window_layout.cpp
    void buildMenus();
    void buildOffscreenStores();
    void buildTimers();
    void connectBehaviour();

    UiContext& context_;
    bool shownOnce_ = false;
};

}  // namespace norvak::ui
