// The form of Tfrmmain: its controls in the order they are built, each with its designed
// name, place, size and caption, which is the order the focus moves in; the fit of the
// form to a short screen; and all wiring of the controls' and the parts' signals to their
// handlers (connectSignals). Behaviour lives in main_window.cpp.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <array>

#include "lines/line_tree_model.h"
#include "platform/hot_keys.h"
#include "service/client_state.h"
#include "ui/area_bar.h"
#include "ui/busy_indicator.h"
#include "ui/exchange_runner.h"
#include "ui/html_view.h"
#include "ui/instance_channel.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"
#include "ui/main_window_texts.h"
#include "ui/screen_placement.h"
#include "ui/tray_mark.h"
#include "ui/ui_context.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

QFont boldFont(QFont font, int pixels) {
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

QAction* item(QMenu* menu, const char* name, const char* text, bool visible = true) {
    QAction* action = menu->addAction(u(text));
    action->setObjectName(name);
    action->setVisible(visible);
    return action;
}

// The mode choice in GroupBox2, under the line selector.
void buildModes(MainWindowForm& f) {
    f.sLabel4 = placeLabel(f.GroupBox2, "sLabel4", "模式：", 7, 49, 36);
    const char* modeHint =
        "模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
        "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络";
    f.rb_pptp = placeButton<QRadioButton>(f.GroupBox2, "rb_pptp", "模式一", 43, 45, 70, 20);
    f.rb_lp2p = placeButton<QRadioButton>(f.GroupBox2, "rb_lp2p", "模式二", 120, 45, 70, 20);
    f.rb_pptp->setToolTip(u(modeHint));
    f.rb_lp2p->setToolTip(u(modeHint));
    f.rb_lp2p->setChecked(true);
    f.sCheckBox1 = placeButton<QCheckBox>(f.GroupBox2, "sCheckBox1", "增强加密", 195, 45, 90, 20);
    f.sCheckBox1->setChecked(true);
    f.sCheckBox1->setToolTip(u("采用128位强加密，用于增强访问的稳定性和安全性"));
}

void buildButtons(MainWindowForm& f) {
    const QFont font = boldFont(f.client->font(), 15);
    f.btn_conn = placeButton<QPushButton>(f.client, "btn_conn", "启动连接", 500, 93, 130, 45);
    f.btn_conn->setFont(font);
    f.btn_disconn = placeButton<QPushButton>(f.client, "btn_disconn", "断开连接", 653, 93, 130, 45);
    f.btn_disconn->setFont(font);
    f.btn_disconn->setEnabled(false);
}

// The status panel, at the foot of the client area.
void buildPanel(MainWindowForm& f) {
    f.Panel1 = place<QFrame>(f.client, "Panel1", 1, 566, 788, 38);
    f.Panel1->setFrameShape(QFrame::Panel);
    f.Panel1->setFrameShadow(QFrame::Sunken);
    auto* split = place<QFrame>(f.Panel1, "Panel1Split", 1, 18, 786, 2);
    split->setFrameShape(QFrame::HLine);
    split->setFrameShadow(QFrame::Sunken);
    // Each text has a place of its own: the status line takes the first row up to the
    // traffic figures, the current line sits on the second row between the protocol and
    // the address (MainWindowLines builds it), so a long status never runs under it.
    f.statuslabel = placeLabel(f.Panel1, "statuslabel", "未连接", 6, 5, 516, 12);
    f.protocollabel = placeLabel(f.Panel1, "protocollabel", "协议：PPTP", 6, 23, 146, 12);
    f.localiplabel = placeLabel(f.Panel1, "localiplabel", "", 336, 23, 186, 12);
    f.datalabel = placeLabel(f.Panel1, "datalabel", "", 528, 4, 256, 12);
    f.datalabel->setLayoutDirection(Qt::RightToLeft);
    f.datalabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.userlabel = placeLabel(f.Panel1, "userlabel", "", 528, 23, 256, 12);
    f.userlabel->setLayoutDirection(Qt::RightToLeft);
    f.userlabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void buildHiddenDialControls(MainWindowForm& f) {
    QWidget* client = f.client;
    f.sLabel2 = placeLabel(client, "sLabel2", "地区：", 0, 0);
    f.sLabel5 = placeLabel(client, "sLabel5", "路由：", 0, 0);
    f.routetype = place<QComboBox>(client, "routetype", 0, 0, 100, 20);
    f.routetype->addItem(u("全局加速"));
    f.sRadioButton1 = placeButton<QRadioButton>(client, "sRadioButton1", "OPENVPN", 0, 0, 80, 20);
    f.btn_conn2 = placeButton<QPushButton>(client, "btn_conn2", "l2tp", 0, 0, 60, 20);
    const char* diagnostics[] = {"加载路由表", "删除路由表", "查看网卡"};
    for (int i = 0; i < 3; ++i) {
        f.diagnosticButtons[i] = placeButton<QPushButton>(client, "", diagnostics[i], 0, 0, 80, 20);
        f.diagnosticButtons[i]->setObjectName(QString("diagnostic%1").arg(i + 1));
    }
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             f.sLabel2, f.sLabel5, f.routetype, f.sRadioButton1, f.btn_conn2,
             f.diagnosticButtons[0], f.diagnosticButtons[1], f.diagnosticButtons[2]})
        hidden->setVisible(false);
}

// The stores before the line list's area store AreaTxt, in the order the focus moves in.
void buildStores(MainWindowForm& f, int x) {
    QWidget* client = f.client;
    f.LabelSpeed = placeLabel(client, "LabelSpeed", "", x, 0);
    f.LabelDataXmit = placeLabel(client, "LabelDataXmit", "", x, 20);
    f.LabelDataRecv = placeLabel(client, "LabelDataRecv", "", x, 40);
    f.connname = placeLabel(client, "connname", "", x, 60);
    f.clientip = placeLabel(client, "clientip", "", x, 80);
    f.serverip = placeLabel(client, "serverip", "", x, 100);
    f.Label1 = placeLabel(client, "Label1", "", x, 120);
    f.Label2 = placeLabel(client, "Label2", "", x, 140);
    f.sLabel1 = placeLabel(client, "sLabel1", "加速方式：", x, 160);
    f.GroupBox1 = place<QGroupBox>(client, "GroupBox1", x, 180, 200, 60);
    f.GroupBox1->setTitle(u("帐户信息"));
    f.Lab_card = placeLabel(f.GroupBox1, "Lab_card", "有效时间:", 8, 20, 180);
    f.pan_button = place<QFrame>(client, "pan_button", x, 250, 200, 60);
    f.lbl_info = placeLabel(f.pan_button, "lbl_info", "", 4, 4, 190);
    f.btn_zz = placeButton<QPushButton>(f.pan_button, "btn_zz", "启用中转(&Z)", 4, 24, 100, 24);
    f.sb001 = place<QStatusBar>(client, "sb001", x, 320, 620, 20);
    f.StatusBar1 = place<QStatusBar>(client, "StatusBar1", x, 350, 620, 20);
    const int widths[] = {200, 220, 200};
    for (int i = 0; i < 3; ++i) {
        f.StatusBar1Panels[i] = new QLabel(f.StatusBar1);
        f.StatusBar1Panels[i]->setTextFormat(Qt::PlainText);
        f.StatusBar1Panels[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
        f.StatusBar1Panels[i]->setFixedWidth(widths[i]);
        f.StatusBar1->addPermanentWidget(f.StatusBar1Panels[i]);
    }
}

// The menu bar mm1 of `window` and the tray's menu taskmenu1, owned by the window.
void buildMenuBar(MainWindowForm& f, QMainWindow& window) {
    f.mm1 = window.menuBar();
    f.mm1->setObjectName("mm1");
    f.N2 = f.mm1->addMenu(u("帐户管理"));
    f.N2->setObjectName("N2");
    f.N11 = item(f.N2, "N11", "帐户注册");
    f.N3 = item(f.N2, "N3", "帐户充值");
    f.N4 = item(f.N2, "N4", "修改密码");
    f.N10 = item(f.N2, "N10", "登录查询", false);
    f.H1 = f.mm1->addMenu(u("使用帮助"));
    f.H1->setObjectName("H1");
    f.H1->menuAction()->setVisible(false);
    f.V1 = item(f.H1, "V1", "使用教程");
    f.A1 = item(f.H1, "A1", "常见问题");
    f.N12 = item(f.H1, "N12", "用户须知");
    f.N13 = item(f.H1, "N13", "新闻公告");
    f.N1 = f.mm1->addAction(u("关于"));
    f.N1->setObjectName("N1");
    f.O1 = f.mm1->addMenu(u("刷新线路"));
    f.O1->setObjectName("O1");
    f.N14 = item(f.O1, "N14", "刷新线路");
    f.L2TPQ1 = item(f.O1, "L2TPQ1", "L2TP强制生效", false);
    f.N15 = f.mm1->addAction(u("高级设置"));
    f.N15->setObjectName("N15");
    f.onechangeline = f.mm1->addAction(u("一键换IP"));
    f.onechangeline->setObjectName("onechangeline");
    f.onechangeline->setVisible(false);

    f.taskmenu1 = new QMenu(&window);
    f.taskmenu1->setObjectName("taskmenu1");
    f.N9 = item(f.taskmenu1, "N9", "显示主界面");
    f.N7 = item(f.taskmenu1, "N7", "退出");
    f.N5 = item(f.taskmenu1, "N5", "连接", false);
    f.N6 = item(f.taskmenu1, "N6", "断开", false);
    f.N16 = item(f.taskmenu1, "N16", "高级设置");
    f.N8 = item(f.taskmenu1, "N8", "关于");
}

}  // namespace

void Tfrmmain::buildLayout() {
    MainWindowForm& f = form_;
    setObjectName("Tfrmmain");
    QFont font(u("宋体"));
    font.setPixelSize(12);
    setFont(font);

    // The client area scrolls inside the window when a screen is too short for it even
    // after fitToScreen gave up height; otherwise the scroll area is the client's size.
    f.clientScroll = new QScrollArea(this);
    f.clientScroll->setObjectName("clientScroll");
    f.clientScroll->setFrameShape(QFrame::NoFrame);
    f.clientScroll->setFocusPolicy(Qt::NoFocus);
    f.clientScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* client = new QWidget;
    client->setObjectName("client");
    client->setFixedSize(791, 603);
    f.clientScroll->setWidget(client);
    f.client = client;
    setCentralWidget(f.clientScroll);

    f.web1 = place<HtmlView>(client, "web1", 0, 1, 790, 75);
    f.web1->attach(context_);
    lines_->buildAreaBar(client);

    f.GroupBox2 = place<QGroupBox>(client, "GroupBox2", 104, 77, 380, 76);
    lines_->buildLineSelector(f.GroupBox2);
    buildModes(f);
    lines_->buildSearchAndTree(f.GroupBox2, client);
    buildButtons(f);

    options_->buildGroup(client);

    f.web2 = place<HtmlView>(client, "web2", 488, 272, 300, 293);
    f.web2->attach(context_);

    buildPanel(f);
    lines_->buildLineLabel(f.Panel1);

    // Never shown.
    lines_->buildHiddenAreaSelector(client);
    buildHiddenDialControls(f);

    buildOffscreenStores();
    buildMenus();
    buildTimers();

    f.RzTrayIcon1 = new QSystemTrayIcon(trayMark(QColor(30, 90, 160)), this);
    f.RzTrayIcon1->setObjectName("RzTrayIcon1");
    f.RzTrayIcon1->setContextMenu(f.taskmenu1);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The designed size; the first showing fits it to the screen (fitToScreen).
    f.clientScroll->setFixedSize(client->size());
    setFixedSize(f.clientScroll->width(),
                 f.clientScroll->height() + menuBar()->sizeHint().height());
}

// Stores of values that other parts write; placed beyond the right edge, never seen.
void Tfrmmain::buildOffscreenStores() {
    const int x = 1000;
    buildStores(form_, x);
    lines_->buildAreaStore(form_.client, x);
    form_.com_game = place<QComboBox>(form_.client, "com_game", x, 410, 100, 20);
    form_.com_game->setEnabled(false);
}

void Tfrmmain::buildMenus() {
    buildMenuBar(form_, *this);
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

void Tfrmmain::buildBusyIndicator() {
    service::ClientState& state = context_.state;
    form_.busy = new BusyIndicator(form_.Panel1, [&state] { return state.UiLanguage.load(); });
}

// The main window on a screen shorter than its design (a 1366 x 768 screen at 1.5 times
// scale offers about 480 pixels of height below a panel): the window gives up height,
// which the line tree, the area bar and the news page lose, and the status area moves up
// with the window's bottom edge. Widths and everything else keep the design. Where even
// that is not enough, the client area scrolls inside the window. The window's frame is
// placed inside the screen's available area, so its title bar can be reached and no
// panel covers its status area.

namespace {

constexpr int kClientHeight = 603;
constexpr int kMostGivenUp = 250;  // the line tree keeps over 120 pixels (five rows)

void setHeight(QWidget* widget, int height) {
    widget->resize(widget->width(), height);
}

}  // namespace

void Tfrmmain::fitToScreen() {
    MainWindowForm& f = form_;
    const QRect area = availableArea(screen());
    const QMargins frame = windowFrameMargins(*this);
    const int menu = menuBar()->sizeHint().height();
    // The height the client area may take inside the area, below the title and the menu.
    const int room =
        area.isEmpty() ? kClientHeight : area.height() - frame.top() - frame.bottom() - menu;
    const int givenUp = std::clamp(kClientHeight - room, 0, kMostGivenUp);
    if (const int change = givenUp - heightGivenUp_) {
        heightGivenUp_ = givenUp;
        f.client->setFixedSize(f.client->width(), kClientHeight - givenUp);
        setHeight(lines_->vt1, lines_->vt1->height() - change);
        setHeight(lines_->sb, lines_->sb->height() - change);
        setHeight(f.web2, f.web2->height() - change);
        f.Panel1->move(f.Panel1->x(), f.Panel1->y() - change);
    }
    const bool scrolls = f.client->height() > room;
    f.clientScroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
    const int barWidth = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    f.clientScroll->setFixedSize(f.client->width() + barWidth,
                                 scrolls ? std::max(room, 1) : f.client->height());
    setFixedSize(f.clientScroll->width(), f.clientScroll->height() + menu);
    // Centred the first time and when the frame became known; later (a restore from the
    // tray, another screen) kept where the user put it, inside the area.
    const bool centre = !placed_ || frame != placedFrame_;
    placed_ = true;
    placedFrame_ = frame;
    placeInsideScreen(*this, centre);
}

void Tfrmmain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager has put its frame around the window: place it again with it.
    if (isVisible() && windowFrameMargins(*this) != placedFrame_) fitToScreen();
}

// Every signal of the window's controls, of the line list's and of the program's channels,
// with the handler it reaches. The parts' own timers are wired by their owners.
void Tfrmmain::connectSignals() {
    MainWindowForm& f = form_;
    MainWindowLines& l = *lines_;
    connect(mainshow, &QTimer::timeout, this, &Tfrmmain::mainshowTimer);
    connect(vercheck, &QTimer::timeout, this, &Tfrmmain::vercheckTimer);

    // Backend exchanges: the busy indicator shows the wait; the connect button and the
    // menu items that start an exchange wait while another one waits.
    if (context_.exchanges) {
        f.busy->follow(*context_.exchanges);
        connect(context_.exchanges, &ExchangeRunner::waitsChanged, this,
                [this](bool waiting) { setExchangeWaiting(waiting); });
    }

    // The connection.
    connect(f.btn_conn, &QPushButton::clicked, this, &Tfrmmain::btn_connClick);
    connect(f.btn_conn2, &QPushButton::clicked, this, &Tfrmmain::btn_conn2Click);
    connect(f.btn_disconn, &QPushButton::clicked, this, &Tfrmmain::btn_disconnClick);
    connect(f.rb_pptp, &QRadioButton::clicked, this, &Tfrmmain::rb_pptpClick);
    connect(f.rb_lp2p, &QRadioButton::clicked, this, &Tfrmmain::rb_lp2pClick);
    connect(f.N5, &QAction::triggered, this, &Tfrmmain::btn_connClick);
    connect(f.N6, &QAction::triggered, this, &Tfrmmain::btn_disconnClick);
    connect(l.N18, &QAction::triggered, this, &Tfrmmain::btn_connClick);
    connect(f.L2TPQ1, &QAction::triggered, this, &Tfrmmain::L2TPQ1Click);
    connect(f.onechangeline, &QAction::triggered, this, &Tfrmmain::onechangelineClick);

    // The line list: area bar, search, tree and its menu, both latency tests, refresh.
    l.sb->setClickHandler([&l](int title) { l.areaClick(title); });
    connect(l.linenamesearch, &QPushButton::clicked, &l, &MainWindowLines::linenamesearchClick);
    l.linenametxt->installEventFilter(&l);
    l.vt1->installEventFilter(&l);
    l.vt1->viewport()->installEventFilter(&l);  // right-clicks keep the highlight
    connect(l.vt1, &QTreeView::clicked, &l, &MainWindowLines::vt1Click);
    connect(l.vt1, &QTreeView::doubleClicked, &l, &MainWindowLines::vt1Click);
    // The focused row is drawn apart: repaint when the focus moves.
    connect(l.vt1->selectionModel(), &QItemSelectionModel::currentRowChanged, l.vt1->viewport(),
            [tree = l.vt1] { tree->viewport()->update(); });
    connect(l.vt1->header(), &QHeaderView::sectionClicked, &l, &MainWindowLines::vt1HeaderClick);
    connect(&l.lineTree(), &QAbstractItemModel::modelReset, &l,
            &MainWindowLines::updatePlaceholder);
    connect(l.IPAddrTxt, &QComboBox::currentIndexChanged, &l,
            &MainWindowLines::lineSelectorChanged);
    connect(l.vt1, &QTreeView::customContextMenuRequested, &l, &MainWindowLines::showLineMenu);
    connect(l.N17, &QAction::triggered, &l, &MainWindowLines::cesuClick);
    connect(l.N19, &QAction::triggered, &l, &MainWindowLines::N19Click);
    connect(l.cesu, &QPushButton::clicked, &l, &MainWindowLines::cesuClick);
    connect(l.btn_speed, &QPushButton::clicked, &l, &MainWindowLines::btn_speedClick);
    connect(f.N14, &QAction::triggered, &l, &MainWindowLines::RefreshLineList);

    // The tray and the menus.
    connect(f.RzTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) N9Click();
            });
    connect(f.N9, &QAction::triggered, this, &Tfrmmain::N9Click);
    // A second start of the program shows this window instead of running a second client.
    if (context_.instance)
        connect(context_.instance, &InstanceChannel::showRequested, this, [this] {
            if (context_.state.loggedIn) N9Click();
        });
    // `norvak --change-line` clicks the manual line change, as the hot key does.
    if (context_.instance)
        connect(context_.instance, &InstanceChannel::changeLineRequested, f.onechangeline,
                &QAction::trigger);
    connect(f.N7, &QAction::triggered, this, &Tfrmmain::N7Click);
    connect(f.N1, &QAction::triggered, this, &Tfrmmain::N1Click);
    connect(f.N8, &QAction::triggered, this, &Tfrmmain::N1Click);
    if (context_.exchanges)
        connect(context_.exchanges, &ExchangeRunner::waitsChanged, this,
                [items = std::array{f.N14, f.N11, f.N3, f.N4}](bool waiting) {
                    for (QAction* item : items) item->setEnabled(!waiting);
                });
    connect(f.N11, &QAction::triggered, this, &Tfrmmain::N11Click);
    connect(f.N3, &QAction::triggered, this, &Tfrmmain::N3Click);
    connect(f.N4, &QAction::triggered, this, &Tfrmmain::N4Click);
    connect(f.N15, &QAction::triggered, this, &Tfrmmain::N15Click);
    connect(f.N16, &QAction::triggered, this, &Tfrmmain::N15Click);

    // The change-IP hot key, through the desktop's global keys.
    hotKeys().setHandler([this] { HotKeyDown(); });
    hotKeys().setRefusedHandler([this](unsigned virtualKey) { hotKeyRefused(virtualKey); });
    // Where the desktop has no global key, a key of the desktop's own settings can run
    // `norvak --change-line`, which reaches this window through the instance channel.
    if (!hotKeys().available())
        options_->shortcutkeycheck->setToolTip(QString::fromUtf8(main_texts::kNoGlobalHotKeyHint));
}

}  // namespace norvak::ui
