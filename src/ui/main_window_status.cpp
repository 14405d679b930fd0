// The status panel and the stores of values of the main window.
#include "ui/main_window_status.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "ui/widget_placement.h"

namespace norvak::ui {

void MainWindowStatus::buildPanel(QWidget* client) {
    Panel1 = place<QFrame>(client, "Panel1", 1, 566, 788, 38);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    auto* split = place<QFrame>(Panel1, "Panel1Split", 1, 18, 786, 2);
    split->setFrameShape(QFrame::HLine);
    split->setFrameShadow(QFrame::Sunken);
    // Each text has a place of its own: the status line takes the first row up to the
    // traffic figures, the current line sits on the second row between the protocol and
    // the address (MainWindowLines builds it), so a long status never runs under it.
    statuslabel = placeLabel(Panel1, "statuslabel", "未连接", 6, 5, 516, 12);
    protocollabel = placeLabel(Panel1, "protocollabel", "协议：PPTP", 6, 23, 146, 12);
    localiplabel = placeLabel(Panel1, "localiplabel", "", 336, 23, 186, 12);
    datalabel = placeLabel(Panel1, "datalabel", "", 528, 4, 256, 12);
    datalabel->setLayoutDirection(Qt::RightToLeft);
    datalabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    userlabel = placeLabel(Panel1, "userlabel", "", 528, 23, 256, 12);
    userlabel->setLayoutDirection(Qt::RightToLeft);
    userlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Placed beyond the right edge, never seen.
void MainWindowStatus::buildStores(QWidget* client, int x) {
    LabelSpeed = placeLabel(client, "LabelSpeed", "", x, 0);
    LabelDataXmit = placeLabel(client, "LabelDataXmit", "", x, 20);
    LabelDataRecv = placeLabel(client, "LabelDataRecv", "", x, 40);
    connname = placeLabel(client, "connname", "", x, 60);
    clientip = placeLabel(client, "clientip", "", x, 80);
    serverip = placeLabel(client, "serverip", "", x, 100);
    Label1 = placeLabel(client, "Label1", "", x, 120);
    Label2 = placeLabel(client, "Label2", "", x, 140);
    sLabel1 = placeLabel(client, "sLabel1", "加速方式：", x, 160);
    GroupBox1 = place<QGroupBox>(client, "GroupBox1", x, 180, 200, 60);
    GroupBox1->setTitle(u("帐户信息"));
    Lab_card = placeLabel(GroupBox1, "Lab_card", "有效时间:", 8, 20, 180);
    pan_button = place<QFrame>(client, "pan_button", x, 250, 200, 60);
    lbl_info = placeLabel(pan_button, "lbl_info", "", 4, 4, 190);
    btn_zz = placeButton<QPushButton>(pan_button, "btn_zz", "启用中转(&Z)", 4, 24, 100, 24);
    sb001 = place<QStatusBar>(client, "sb001", x, 320, 620, 20);
    StatusBar1 = place<QStatusBar>(client, "StatusBar1", x, 350, 620, 20);
    const int widths[] = {200, 220, 200};
    for (int i = 0; i < 3; ++i) {
        StatusBar1Panels[i] = new QLabel(StatusBar1);
        StatusBar1Panels[i]->setTextFormat(Qt::PlainText);
        StatusBar1Panels[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
        StatusBar1Panels[i]->setFixedWidth(widths[i]);
        StatusBar1->addPermanentWidget(StatusBar1Panels[i]);
    }
}

void MainWindowStatus::buildGameStore(QWidget* client, int x) {
    com_game = place<QComboBox>(client, "com_game", x, 410, 100, 20);
    com_game->setEnabled(false);
}

}  // namespace norvak::ui
