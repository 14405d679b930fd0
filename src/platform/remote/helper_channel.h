#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/remote/wire.h"

namespace norvak::platform::remote {

// The window's connection to the network helper: one request and one reply at a time over
// the helper's Unix socket, opened when first needed. A connection that broke (the helper
// restarted, for example) is noticed at the next call, reported once through the lost
// handler, and replaced by a new one for that call: the window recovers at its next action.
// Thread-safe.
class HelperChannel {
  public:
    // $NORVAK_HELPER_SOCKET, else /run/norvak/helper.sock.
    static std::string defaultSocketPath();

    explicit HelperChannel(std::string socketPath);
    ~HelperChannel();
    HelperChannel(const HelperChannel&) = delete;
    HelperChannel& operator=(const HelperChannel&) = delete;

    // The reply object; when the helper cannot be reached or answered nothing usable, an
    // error reply of kind "unreachable" whose text says so and how to start the helper.
    // A reply's binary payload goes to `payload` (read and dropped when null).
    wire::Json call(const wire::Json& request,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15),
                    std::string* payload = nullptr);

    // nullopt when the helper answers and accepts this user; otherwise the message for the
    // user (what is wrong and how to start or install the helper).
    std::optional<std::string> probe();

    // Called (on the calling thread of the call that noticed it) when a working connection
    // was found broken.
    void setLostHandler(std::function<void()> handler);

    const std::string& socketPath() const { return socketPath_; }

  private:
    bool connectLocked(std::string& problem);
    void closeLocked();
    bool peerClosedLocked() const;
    bool sendLocked(const std::string& line);
    // The next reply line, nullopt on end of connection or time-out.
    std::optional<std::string> readLineLocked(std::chrono::steady_clock::time_point deadline);
    // Exactly `size` further bytes, nullopt on end of connection or time-out.
    std::optional<std::string> readBytesLocked(std::size_t size,
                                               std::chrono::steady_clock::time_point deadline);
    // Waits for more bytes into pending_; false on end of connection or time-out.
    bool receiveLocked(std::chrono::steady_clock::time_point deadline);
    // The refusal a helper sent before it closed the connection, if it did.
    std::optional<wire::Json> lastWordLocked();
    wire::Json unreachable(const std::string& problem) const;

    std::string socketPath_;
    std::mutex mutex_;
    int fd_ = -1;
    std::string pending_;  // bytes read past the last reply line
    std::function<void()> lostHandler_;
};

inline constexpr const char* kUnreachable = "unreachable";

}  // namespace norvak::platform::remote
