#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devbackend/server/exchange.h"

namespace norvak::devbackend {

// A scripted answer to the next request(s) of one exchange.
struct ScriptedReply {
    enum class Kind {
        text,    // reply `text` instead of the exchange's own answer
        delay,   // wait `delay`, then answer as usual (or `text` when given)
        hang,    // accept the request and answer nothing until the client gives up or the
                 // backend stops
        size,    // reply `size` bytes of filler
        status,  // reply HTTP status `status` with an empty body
        drip,    // the answer (or `text`) one byte every `delay`, announced at full length
        areas,   // a line list of `size` areas of one line each
    };
    std::string exchange;      // "netcheck", "usercheck", "vpnlist", "page", ...
    std::optional<Role> role;  // only requests to this listener; any when empty
    Kind kind = Kind::text;
    std::optional<std::string> text;
    std::chrono::milliseconds delay{0};
    std::size_t size = 0;
    int status = 500;
    int times = 1;  // how many requests it answers; negative: until reset
};

// The update the node check announces instead of the data file's.
struct UpdateAnnouncement {
    std::string version;
    std::string level;
    std::string url;  // empty keeps the data file's
};

// Scripted replies, announcements and the log of received requests; shared by the
// listeners' threads and the control endpoint.
class ReplyScript {
  public:
    void add(ScriptedReply reply);
    // The first scripted reply matching the request, counted as used.
    std::optional<ScriptedReply> take(const std::string& exchange, Role role);

    void announceUpdate(UpdateAnnouncement update);
    std::optional<UpdateAnnouncement> update() const;

    void record(const Request& request);
    std::vector<Request> requests() const;
    // Forgets scripts, announcements and the log.
    void reset();

    // Waits `duration` or until stop(); false when stopped.
    bool wait(std::chrono::milliseconds duration);
    // Waits until stop().
    void waitForStop();
    void stop();

  private:
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::deque<ScriptedReply> replies_;
    std::optional<UpdateAnnouncement> update_;
    std::vector<Request> requests_;
};

}  // namespace norvak::devbackend
