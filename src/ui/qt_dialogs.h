#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace norvak::ui {

// Dialogs as Qt message boxes over the active window, and balloons of the tray icon. A
// desktop without a notification area gets the balloon as a desktop notification; with
// neither, the balloon is kept in unshownBalloons().
class QtDialogs : public platform::Dialogs {
  public:
    void message(const std::string& caption, const std::string& text) override;
    void warning(const std::string& caption, const std::string& text) override;
    bool question(const std::string& caption, const std::string& text) override;
    void balloon(const std::string& title, const std::string& text,
                 std::chrono::milliseconds shownFor) override;
    // The tray icon's colour (grey idle, amber connecting, green connected, red error)
    // and tooltip; kept for the icon when it is set later.
    void trayState(platform::TrayState state, const std::string& tooltip) override;

    // The tray icon that shows balloons; none until the main window enables its icon.
    void setTrayIcon(QSystemTrayIcon* tray);

    struct Balloon {
        std::string title;
        std::string text;
    };
    const std::vector<Balloon>& unshownBalloons() const { return unshown_; }

  private:
    std::vector<Balloon> unshown_;
    QPointer<QSystemTrayIcon> tray_;
    std::optional<platform::TrayState> trayState_;
    std::string trayTooltip_;
    void applyTrayState();
};

}  // namespace norvak::ui
