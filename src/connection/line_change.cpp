/*
 * Runs line changes on the user-interface thread. The controller's automatic-change tick and the
 * manual menu item both disconnect, optionally clean the browser data, select the next line, pause
 * two seconds and connect. changing_ keeps a change that waits in a nested event loop from
 * starting a second one.
 */
#include "connection/line_change.h"

#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "connection/connection_view.h"
#include "connection/event_pump.h"
#include "connection/scoped_flag.h"
#include "netconfig/browser_cleaning.h"
#include "platform/browser_data.h"
#include "platform/dialogs.h"
#include "service/client_state.h"
#include "settings/settings_store.h"

namespace norvak::connection {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds kPauseBeforeConnect{2000};
constexpr milliseconds kGuardWait{12000};

}  // namespace

LineChange::LineChange(ConnectionController& controller, ConnectionView& view,
                       LineChangeView& lines, service::ClientState& client,
                       settings::ClientSettings& settings, platform::BrowserData& browserData,
                       platform::Dialogs& dialogs, EventPump& events)
    : controller_(controller),
      view_(view),
      lines_(lines),
      client_(client),
      settings_(settings),
      browserData_(browserData),
      dialogs_(dialogs),
      events_(events) {
    // Guard timing: 15 s until the timeout, then a 12 s responsive wait before it stops, so manual
    // changes are refused for about 27 s.
    onechangetime.setInterval(15000);
    QObject::connect(&onechangetime, &QTimer::timeout, &onechangetime,
                     [this] { onechangetimeTimer(); });
    // The controller calls this on each tick of its automatic-change timer.
    controller_.setAutoChangeTick([this] { autochangelineTimer(); });
}

std::string LineChange::pick(const settings::Wording& text) const {
    return settings::PickWording(client_.UiLanguage.load(), text);
}

void LineChange::setStatusRed(const settings::Wording& text) {
    view_.setLabelRed(Label::statuslabel, true);
    view_.setLabelText(Label::statuslabel, pick(text));
}

bool LineChange::cleanBrowserData() {
    setStatusRed(texts::kCleaningCache);
    try {
        return netconfig::cleanBrowserData(browserData_, dialogs_, client_.UiLanguage.load());
    } catch (...) {
        return false;
    }
}

void LineChange::moveToNextLineAndConnect() {
    try {
        lines_.SelectNextLine();
        events_.WaitResponsive(kPauseBeforeConnect);
        controller_.btn_conn2Click();
    } catch (...) {
        // the status line keeps what the connect procedure last wrote
    }
}

void LineChange::autochangelineTimer() {
    // Setting values are compared as strings; only "2" means on.
    if (settings_.autoChangeOn != "2" || changing_) return;
    ScopedFlag busy(changing_);
    setStatusRed(texts::kReadyNextLine);
    controller_.btn_disconn2Click();
    // The line is already disconnected here, so a failed cleaning leaves it disconnected.
    if (settings_.cacheCleanOn == "2" && !cleanBrowserData()) return;
    moveToNextLineAndConnect();
}

void LineChange::onechangelineClick() {
    if (onechangetime.isActive()) {
        dialogs_.warning(settings::applicationTitle(client_.UiLanguage.load()),
                         pick(texts::kChangeTooOften));
        return;
    }
    // A change already running is ignored silently and does not start the guard.
    if (changing_) return;
    // With the hot key option off, the click changes nothing but still starts the guard.
    if (settings_.hotKeyOn == "2") {
        ScopedFlag busy(changing_);
        setStatusRed(texts::kReadyNextLine);
        // A failed cleaning returns before the guard starts, leaving the connection as it was.
        if (settings_.cacheCleanOn == "2" && !cleanBrowserData()) return;
        try {
            lines_.focusLineList();
        } catch (...) {
        }
        // Makes the focused line the connected one, so SelectNextLine moves on from the line that
        // has the focus.
        view_.takeFocusedLineAsConnected();
        controller_.btn_disconn2Click();
        moveToNextLineAndConnect();
    }
    onechangetime.start();
}

void LineChange::onechangetimeTimer() {
    events_.WaitResponsive(kGuardWait);
    onechangetime.stop();
}

}  // namespace norvak::connection
