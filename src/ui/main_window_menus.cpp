// The main window's menus and tray icon: each item with its designed name and caption.
#include "ui/main_window_menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include "ui/tray_mark.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

// Adds an action with the caption at the end of `menu` and names it, so it can be looked up by
// object name; a hidden item stays in the menu and can still be triggered from code.
QAction* item(QMenu* menu, const char* name, const char* text, bool visible = true) {
    QAction* action = menu->addAction(u(text));
    action->setObjectName(name);
    action->setVisible(visible);
    return action;
}

}  // namespace

// The bar's order follows the calls: N2, H1, N1, O1, N15 and onechangeline. N1, N15 and
// onechangeline are plain actions on the bar, not menus.
void MainWindowMenus::buildMenus(QMainWindow& window) {
    mm1 = window.menuBar();
    mm1->setObjectName("mm1");
    N2 = mm1->addMenu(u("帐户管理"));
    N2->setObjectName("N2");
    N11 = item(N2, "N11", "帐户注册");
    N3 = item(N2, "N3", "帐户充值");
    N4 = item(N2, "N4", "修改密码");
    N10 = item(N2, "N10", "登录查询", false);
    H1 = mm1->addMenu(u("使用帮助"));
    H1->setObjectName("H1");
    // Hiding the menu's own action hides H1 in the bar, while its items are still built and named.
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

    // Parented to the window, which owns it; it is not in the bar and is reached only through the
    // tray icon.
    taskmenu1 = new QMenu(&window);
    taskmenu1->setObjectName("taskmenu1");
    N9 = item(taskmenu1, "N9", "显示主界面");
    N7 = item(taskmenu1, "N7", "退出");
    N5 = item(taskmenu1, "N5", "连接", false);
    N6 = item(taskmenu1, "N6", "断开", false);
    N16 = item(taskmenu1, "N16", "高级设置");
    N8 = item(taskmenu1, "N8", "关于");
}

// Reads taskmenu1, so buildMenus must have run first.
void MainWindowMenus::buildTrayIcon(QMainWindow& window) {
    RzTrayIcon1 = new QSystemTrayIcon(trayMark(QColor(30, 90, 160)), &window);
    RzTrayIcon1->setObjectName("RzTrayIcon1");
    RzTrayIcon1->setContextMenu(taskmenu1);
}

}  // namespace norvak::ui
