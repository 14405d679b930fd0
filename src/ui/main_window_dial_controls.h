#pragma once

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace norvak::ui {

// The controls a connection is started, ended and set up with: the box GroupBox2 with the
// mode choice (the line selector inside it is the line list's), the connect and hang-up
// buttons, and the route and protocol controls that are never shown. They exist from the
// window's build on; the connection, created after the login, reads and locks them.
class MainWindowDialControls {
  public:
    // Built in steps around the line list's controls in the box, in the order the focus
    // moves in: the box, then the modes under the line selector, then the buttons.
    QGroupBox* buildBox(QWidget* client);
    void buildModes();
    void buildButtons(QWidget* client);
    void buildHidden(QWidget* client);

    // btn_conn is enabled while the connection allows a connect and no backend exchange
    // waits (a connect would start one inside it).
    void setConnectAllowed(bool allowed);
    void setExchangeWaiting(bool waiting);

    QGroupBox* GroupBox2 = nullptr;
    QLabel* sLabel4 = nullptr;
    QRadioButton* rb_pptp = nullptr;
    QRadioButton* rb_lp2p = nullptr;
    QCheckBox* sCheckBox1 = nullptr;
    QPushButton* btn_conn = nullptr;
    QPushButton* btn_disconn = nullptr;

    // Never shown.
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel5 = nullptr;
    QComboBox* routetype = nullptr;
    QRadioButton* sRadioButton1 = nullptr;
    QPushButton* btn_conn2 = nullptr;
    std::array<QPushButton*, 3> diagnosticButtons{};

  private:
    void applyConnectEnabled();
    bool connectAllowed_ = true;
    bool exchangeWaiting_ = false;
};

}  // namespace norvak::ui
