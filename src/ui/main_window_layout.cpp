// Layout of Tfrmmain: every control with its designed name, place, size and caption; the
// line list's controls are built by MainWindowLines at their places in this order.
// Behaviour lives in main_window.cpp.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "ui/html_view.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"
#include "ui/main_window_status.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

QAction* item(QMenu* menu, const char* name, const char* text, bool visible = true) {
    QAction* action = menu->addAction(u(text));
    action->setObjectName(name);
    action->setVisible(visible);
    return action;
}

QFont boldFont(QFont font, int pixels) {
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

QIcon trayIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 90, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, "N");
    return QIcon(pixmap);
}

}  // namespace

void Tfrmmain::buildLayout() {
    setObjectName("Tfrmmain");
    QFont font(u("宋体"));
    font.setPixelSize(12);
    setFont(font);

    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(791, 603);
    setCentralWidget(client);

    web1 = place<HtmlView>(client, "web1", 0, 1, 790, 75);
    web1->attach(context_);
    lines_->buildAreaBar(client);

    GroupBox2 = place<QGroupBox>(client, "GroupBox2", 104, 77, 380, 76);
    lines_->buildLineSelector(GroupBox2);
    sLabel4 = placeLabel(GroupBox2, "sLabel4", "模式：", 7, 49, 36);
    const char* modeHint =
        "模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
        "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络";
    rb_pptp = placeButton<QRadioButton>(GroupBox2, "rb_pptp", "模式一", 43, 45, 70, 20);
    rb_lp2p = placeButton<QRadioButton>(GroupBox2, "rb_lp2p", "模式二", 120, 45, 70, 20);
    rb_pptp->setToolTip(u(modeHint));
    rb_lp2p->setToolTip(u(modeHint));
    rb_lp2p->setChecked(true);
    sCheckBox1 = placeButton<QCheckBox>(GroupBox2, "sCheckBox1", "增强加密", 195, 45, 90, 20);
    sCheckBox1->setChecked(true);
    sCheckBox1->setToolTip(u("采用128位强加密，用于增强访问的稳定性和安全性"));
    lines_->buildSearchAndTree(GroupBox2, client);

    btn_conn = placeButton<QPushButton>(client, "btn_conn", "启动连接", 500, 93, 130, 45);
    btn_conn->setFont(boldFont(font, 15));
    btn_disconn = placeButton<QPushButton>(client, "btn_disconn", "断开连接", 653, 93, 130, 45);
    btn_disconn->setFont(boldFont(font, 15));
    btn_disconn->setEnabled(false);

    options_->buildGroup(client);

    web2 = place<HtmlView>(client, "web2", 488, 272, 300, 293);
    web2->attach(context_);

    status_->buildPanel(client);
    lines_->buildLineLabel(status_->Panel1);  // over the status text's free end

    // Never shown.
    lines_->buildHiddenAreaSelector(client);
    sLabel2 = placeLabel(client, "sLabel2", "地区：", 0, 0);
    sLabel5 = placeLabel(client, "sLabel5", "路由：", 0, 0);
    routetype = place<QComboBox>(client, "routetype", 0, 0, 100, 20);
    routetype->addItem(u("全局加速"));
    sRadioButton1 = placeButton<QRadioButton>(client, "sRadioButton1", "OPENVPN", 0, 0, 80, 20);
    btn_conn2 = placeButton<QPushButton>(client, "btn_conn2", "l2tp", 0, 0, 60, 20);
    const char* diagnostics[] = {"加载路由表", "删除路由表", "查看网卡"};
    for (int i = 0; i < 3; ++i) {
        diagnosticButtons[i] = placeButton<QPushButton>(client, "", diagnostics[i], 0, 0, 80, 20);
        diagnosticButtons[i]->setObjectName(QString("diagnostic%1").arg(i + 1));
    }
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             sLabel2, sLabel5, routetype, sRadioButton1, btn_conn2, diagnosticButtons[0],
             diagnosticButtons[1], diagnosticButtons[2]})
        hidden->setVisible(false);

    buildOffscreenStores();
    buildMenus();
    buildTimers();

    RzTrayIcon1 = new QSystemTrayIcon(trayIcon(), this);
    RzTrayIcon1->setObjectName("RzTrayIcon1");
    RzTrayIcon1->setContextMenu(taskmenu1);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Stores of values that other parts write; placed beyond the right edge, never seen.
void Tfrmmain::buildOffscreenStores() {
    QWidget* client = centralWidget();
    const int x = 1000;
    status_->buildStores(client, x);
    lines_->buildAreaStore(client, x);
    status_->buildGameStore(client, x);
}

void Tfrmmain::buildMenus() {
    QMenuBar* mm1 = menuBar();
    mm1->setObjectName("mm1");
    N2 = mm1->addMenu(u("帐户管理"));
    N2->setObjectName("N2");
    N11 = item(N2, "N11", "帐户注册");
    N3 = item(N2, "N3", "帐户充值");
    N4 = item(N2, "N4", "修改密码");
    N10 = item(N2, "N10", "登录查询", false);
    H1 = mm1->addMenu(u("使用帮助"));
    H1->setObjectName("H1");
    H1->menuAction()->setVisible(false);
    V1 = item(H1, "V1", "使用教程");
    A1 = item(H1, "A1", "常见问题");
    N12 = item(H1, "N12", "用户须知");
    N13 = item(H1, "N13", "新闻公告");
    N1 = mm1->addAction(u("关于"));
    N1->setObjectName("N1");
    O1 = mm1->addMenu(u("刷新线路"));
    O1->setObjectName("O1");
    N14 = item(O1, "N14", "刷新线路");
    L2TPQ1 = item(O1, "L2TPQ1", "L2TP强制生效", false);
    N15 = mm1->addAction(u("高级设置"));
    N15->setObjectName("N15");
    onechangeline = mm1->addAction(u("一键换IP"));
    onechangeline->setObjectName("onechangeline");
    onechangeline->setVisible(false);

    taskmenu1 = new QMenu(this);
    taskmenu1->setObjectName("taskmenu1");
    N9 = item(taskmenu1, "N9", "显示主界面");
    N7 = item(taskmenu1, "N7", "退出");
    N5 = item(taskmenu1, "N5", "连接", false);
    N6 = item(taskmenu1, "N6", "断开", false);
    N16 = item(taskmenu1, "N16", "高级设置");
    N8 = item(taskmenu1, "N8", "关于");

    lines_->buildLineMenu();
}

void Tfrmmain::buildTimers() {
    auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        return t;
    };
    mainshow = timer("mainshow", 1000);
    vercheck = timer("vercheck", 15000);
}

}  // namespace norvak::ui
