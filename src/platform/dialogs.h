#pragma once

#include <chrono>
#include <string>

namespace norvak::platform {

// Modal message boxes and tray notices. The caller passes the caption (the application
// title in the current language); every box blocks until the user answers it.
// What the tray icon shows of the connection.
enum class TrayState { idle, connecting, connected, error };

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Plain box with one OK button (connection verdicts, errors).
    virtual void message(const std::string& caption, const std::string& text) = 0;
    // Warning icon and one OK button (refused settings and input).
    virtual void warning(const std::string& caption, const std::string& text) = 0;
    // Question icon with Yes and No; true for Yes.
    virtual bool question(const std::string& caption, const std::string& text) = 0;
    // Information balloon of the tray icon, shown for `shownFor`; nothing without a tray.
    virtual void balloon(const std::string& title, const std::string& text,
                         std::chrono::milliseconds shownFor) = 0;
    // The tray icon's look and tooltip for the connection's state; nothing without a tray.
    virtual void trayState(TrayState state, const std::string& tooltip) {
        (void)state;
        (void)tooltip;
    }
};

}  // namespace norvak::platform
