#pragma once

#include <QTimer>

#include "settings/languages.h"

namespace norvak::service {
struct ClientState;
}
namespace norvak::settings {
struct ClientSettings;
}
namespace norvak::platform {
class BrowserData;
class Dialogs;
}  // namespace norvak::platform

namespace norvak::connection {

class ConnectionController;
class ConnectionView;
class EventPump;

// What the line change needs of the line list besides the connection's view.
class LineChangeView {
  public:
    virtual ~LineChangeView() = default;
    // Gives the line list vt1 the input focus.
    virtual void focusLineList() = 0;
    // Moves the list's focus to the line after the connected one (the display order,
    // wrapping to the first line), makes it the connected line and selects its name in
    // IPAddrTxt.
    virtual void SelectNextLine() = 0;
};

// The line change: the automatic change on the ticks of the controller's autochangeline,
// the manual change (the hidden menu item onechangeline, clicked by the hot key and by
// `norvak --change-line`) and its guard onechangetime. A change is: disconnect, optionally
// clean the browser data, move to the next line, wait two seconds, connect; the automatic
// change disconnects before it cleans, the manual one cleans first. User-interface thread.
class LineChange {
  public:
    LineChange(ConnectionController& controller, ConnectionView& view, LineChangeView& lines,
               service::ClientState& client, settings::ClientSettings& settings,
               platform::BrowserData& browserData, platform::Dialogs& dialogs, EventPump& events);

    void autochangelineTimer();
    void onechangelineClick();
    void onechangetimeTimer();

    // Running: a manual change is refused (about 27 s from a manual change).
    QTimer onechangetime;

  private:
    // Disconnects without stopping autochangeline, moves to the next line, waits two
    // seconds and connects without cleaning; failures are swallowed.
    void moveToNextLineAndConnect();
    // The red status texts, then the cleaning; false when it failed.
    bool cleanBrowserData();
    void setStatusRed(const settings::Wording& text);
    std::string pick(const settings::Wording& text) const;

    ConnectionController& controller_;
    ConnectionView& view_;
    LineChangeView& lines_;
    service::ClientState& client_;
    settings::ClientSettings& settings_;
    platform::BrowserData& browserData_;
    platform::Dialogs& dialogs_;
    EventPump& events_;
    // A change waits in local event loops; a second change starting meanwhile would move
    // the list twice and dial twice.
    bool changing_ = false;
};

}  // namespace norvak::connection
