#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dial_up.h"

namespace norvak::connection {

// The dial-up connection as the client sees it: one stored state value, written by the
// dial's progress notifications (from any thread) and by status refreshes and hang-ups,
// read by the monitoring timers. Notifications of an earlier dial are ignored.
class DialConnection {
  public:
    explicit DialConnection(platform::DialUp& dialUp);

    platform::DialUp& port() { return dialUp_; }

    // The stored state value (no refresh) and its text.
    std::uint32_t ConnectState() const { return shared_->state.load(); }
    std::string stateText() const { return platform::dialStateText(ConnectState()); }
    // Connected: the value 0x2000 with the text "Connected/Online".
    bool isConnected() const;

    // Refresh: the stored value becomes 601, then the connection's state when readable.
    std::uint32_t CurrentStatusEx(platform::ConnectionHandle handle);
    // Reads the entry's credentials, then starts the dial; the handle is written on success.
    std::uint32_t AutoConnectEx(platform::ConnectionHandle& handle);
    // Hangs up, waiting at most `wait` for the connection to go.
    void DisconnectEx(platform::ConnectionHandle handle, std::chrono::milliseconds wait);

    // Told (from any thread) when the dial's link, once up, ends by itself: the stack saw
    // its end. Set before the dial.
    void setLinkEndedHandler(std::function<void()> handler);

    // The entry the dial and the entry reads use.
    std::string EntryName;

  private:
    struct Shared {
        std::atomic<std::uint32_t> state{platform::dial::kNoStatus};
        std::atomic<std::uint64_t> dial{0};
        std::function<void()> linkEnded;
    };
    platform::DialUp& dialUp_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace norvak::connection
