#pragma once

#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/dialogs.h"

namespace norvak::ui {

// Dialogs as Qt message boxes over the active window, and balloons of the tray icon.
class QtDialogs : public platform::Dialogs {
  public:
    void message(const std::string& caption, const std::string& text) override;
    void warning(const std::string& caption, const std::string& text) override;
    bool question(const std::string& caption, const std::string& text) override;
    void balloon(const std::string& title, const std::string& text,
                 std::chrono::milliseconds shownFor) override;

    // The tray icon that shows balloons; none until the main window enables its icon.
    void setTrayIcon(QSystemTrayIcon* tray) { tray_ = tray; }

  private:
    QPointer<QSystemTrayIcon> tray_;
};

}  // namespace norvak::ui
