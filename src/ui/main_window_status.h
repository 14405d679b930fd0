#pragma once

#include <array>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QWidget;

namespace norvak::ui {

class BusyIndicator;

// The status panel Panel1 at the foot of the main window and the stores of values placed
// beyond its right edge, which other parts write and nobody sees. The connection writes
// the panel's labels and the stores; the login writes the user and local IP labels. The
// current line's label in the panel is the line list's (MainWindowLines).
class MainWindowStatus {
  public:
    // The panel, at the foot of the client area.
    void buildPanel(QWidget* client);
    // The stores, in two steps around the line list's area store AreaTxt, in the order
    // the focus moves in.
    void buildStores(QWidget* client, int x);
    void buildGameStore(QWidget* client, int x);  // com_game

    // The panel.
    QFrame* Panel1 = nullptr;
    QLabel* statuslabel = nullptr;
    QLabel* protocollabel = nullptr;
    QLabel* localiplabel = nullptr;
    QLabel* datalabel = nullptr;
    QLabel* userlabel = nullptr;
    // Over the panel while a backend exchange or a long step runs (Tfrmmain builds it).
    BusyIndicator* busy = nullptr;

    // The stores.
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
};

}  // namespace norvak::ui
