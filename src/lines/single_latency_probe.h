#pragma once

#include <chrono>
#include <string>

#include "platform/pinger.h"
#include "service/client_state.h"

namespace norvak::lines {

// What the single test needs of the main window: the line selector IPAddrTxt, the area
// selector AreaTxt2, the button cesu, message boxes and the event loop.
class SingleLatencyHost {
  public:
    virtual ~SingleLatencyHost() = default;
    virtual std::string lineSelectorText() const = 0;
    virtual std::string areaSelectorText() const = 0;
    virtual void focusLineSelector() = 0;
    virtual void setCesuEnabled(bool enabled) = 0;
    // Plain message box with the application title as caption.
    virtual void showMessage(const std::string& text) = 0;
    // Lets pending window messages be processed once.
    virtual void processPendingEvents() = 0;
};

// The single test window TForm1: one line of text per echo.
class SingleLatencyView {
  public:
    virtual ~SingleLatencyView() = default;
    virtual void clearReplies() = 0;
    virtual void addReply(const std::string& text) = 0;
    // Places the window at the main window's top + 20, left + 300 and shows it (not modal).
    virtual void showBesideMainWindow() = 0;
};

// The single latency test: up to seven echoes in a row to the line chosen in the line
// selector, on the user-interface thread, window messages processed between them; a
// request that cannot be sent ends the series. A click while a series runs is ignored.
class SingleLatencyProbe {
  public:
    static constexpr int kEchoCount = 7;
    static constexpr std::size_t kPayloadSize = 32;
    static constexpr std::chrono::milliseconds kReceiveTimeout{1000};

    SingleLatencyProbe(service::ClientState& state, platform::Pinger& pinger,
                       SingleLatencyHost& host, SingleLatencyView& view)
        : state_(state), pinger_(pinger), host_(host), view_(view) {}

    // cesuClick (also the line menu's N17 and the window's retry button).
    void cesuClick();
    // ICMPReply: the line of text for one echo.
    void ICMPReply(const platform::EchoResult& result);

    bool running() const { return running_; }

  private:
    service::ClientState& state_;
    platform::Pinger& pinger_;
    SingleLatencyHost& host_;
    SingleLatencyView& view_;
    bool running_ = false;
};

// The line of text for one echo: the selector text up to its first "," as label, then
// ":  time<1 ms" (0 ms), ":  time=35 ms" (under 1000 ms), or "Request timed out.".
std::string singleReplyText(const std::string& lineSelectorText, long long milliseconds);

}  // namespace norvak::lines
