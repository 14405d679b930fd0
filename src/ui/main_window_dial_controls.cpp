// The main window's connection controls: mode choice, connect and hang-up buttons.
#include "ui/main_window_dial_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

// The font is taken by value, so the caller's font is left unchanged; the returned copy is bold at
// the given pixel size.
QFont boldFont(QFont font, int pixels) {
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

QGroupBox* MainWindowDialControls::buildBox(QWidget* client) {
    GroupBox2 = place<QGroupBox>(client, "GroupBox2", 104, 77, 380, 76);
    return GroupBox2;
}

void MainWindowDialControls::buildModes() {
    sLabel4 = placeLabel(GroupBox2, "sLabel4", "模式：", 7, 49, 36);
    const char* modeHint =
        "模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
        "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络";
    rb_pptp = placeButton<QRadioButton>(GroupBox2, "rb_pptp", "模式一", 43, 45, 70, 20);
    rb_lp2p = placeButton<QRadioButton>(GroupBox2, "rb_lp2p", "模式二", 120, 45, 70, 20);
    rb_pptp->setToolTip(u(modeHint));
    rb_lp2p->setToolTip(u(modeHint));
    // Mode two and strong encryption start selected. Any saved options are applied over these
    // initial states later.
    rb_lp2p->setChecked(true);
    sCheckBox1 = placeButton<QCheckBox>(GroupBox2, "sCheckBox1", "增强加密", 195, 45, 90, 20);
    sCheckBox1->setChecked(true);
    sCheckBox1->setToolTip(u("采用128位强加密，用于增强访问的稳定性和安全性"));
}

void MainWindowDialControls::buildButtons(QWidget* client) {
    const QFont font = boldFont(client->font(), 15);
    btn_conn = placeButton<QPushButton>(client, "btn_conn", "启动连接", 500, 93, 130, 45);
    btn_conn->setFont(font);
    btn_disconn = placeButton<QPushButton>(client, "btn_disconn", "断开连接", 653, 93, 130, 45);
    btn_disconn->setFont(font);
    // The disconnect button starts disabled; the connection enables it through setControlEnabled.
    btn_disconn->setEnabled(false);
}

void MainWindowDialControls::setConnectAllowed(bool allowed) {
    connectAllowed_ = allowed;
    applyConnectEnabled();
}

// The connect button's state is the AND of two independent flags, each of which can be set without
// disturbing the other.
void MainWindowDialControls::setExchangeWaiting(bool waiting) {
    exchangeWaiting_ = waiting;
    applyConnectEnabled();
}

void MainWindowDialControls::applyConnectEnabled() {
    // Does nothing before buildButtons has created btn_conn.
    if (btn_conn) btn_conn->setEnabled(connectAllowed_ && !exchangeWaiting_);
}

void MainWindowDialControls::buildHidden(QWidget* client) {
    sLabel2 = placeLabel(client, "sLabel2", "地区：", 0, 0);
    sLabel5 = placeLabel(client, "sLabel5", "路由：", 0, 0);
    // One item, so routetype's currentIndex, which is what routeModeItem reports, is 0.
    routetype = place<QComboBox>(client, "routetype", 0, 0, 100, 20);
    routetype->addItem(u("全局加速"));
    sRadioButton1 = placeButton<QRadioButton>(client, "sRadioButton1", "OPENVPN", 0, 0, 80, 20);
    btn_conn2 = placeButton<QPushButton>(client, "btn_conn2", "l2tp", 0, 0, 60, 20);
    const char* diagnostics[] = {"加载路由表", "删除路由表", "查看网卡"};
    for (int i = 0; i < 3; ++i) {
        // Created without a name, then named diagnostic1 to diagnostic3 by index.
        diagnosticButtons[i] = placeButton<QPushButton>(client, "", diagnostics[i], 0, 0, 80, 20);
        diagnosticButtons[i]->setObjectName(QString("diagnostic%1").arg(i + 1));
    }
    // These controls exist so other code can read or wire them, but they are hidden right after
    // being placed at the origin.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             sLabel2, sLabel5, routetype, sRadioButton1, btn_conn2, diagnosticButtons[0],
             diagnosticButtons[1], diagnosticButtons[2]})
        hidden->setVisible(false);
}

}  // namespace norvak::ui
