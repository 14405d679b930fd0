#pragma once

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

namespace norvak::ui {

// The main window's menu bar, the tray icon and its menu. It builds and holds them; what
// their items do is the window's (main_window_tray.cpp), and the connection's items
// (N5, N6, L2TPQ1, onechangeline) hand over to the connection.
class MainWindowMenus {
  public:
    // The menu bar mm1 of `window` and the tray's menu taskmenu1, owned by the window.
    void buildMenus(QMainWindow& window);
    // The tray icon with taskmenu1 as its menu, hidden until the login succeeded.
    void buildTrayIcon(QMainWindow& window);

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

    QMenu* taskmenu1 = nullptr;
    QAction *N9 = nullptr, *N7 = nullptr, *N5 = nullptr, *N6 = nullptr, *N16 = nullptr,
            *N8 = nullptr;

    QSystemTrayIcon* RzTrayIcon1 = nullptr;
};

}  // namespace norvak::ui
