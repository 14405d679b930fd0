#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace norvak::platform {

// What became of one ICMP echo request.
enum class EchoOutcome {
    Reply,    // an echo reply came back; roundTrip holds its time
    NoReply,  // nothing within the time-out, or the host or network was reported unreachable
    Failed,   // nothing was sent: bad or unresolvable address, no ICMP socket available
};

struct EchoResult {
    EchoOutcome outcome = EchoOutcome::Failed;
    std::chrono::microseconds roundTrip{0};  // Reply: request to reply; else time waited
};

struct EchoRequest {
    std::string address;  // dotted IPv4 address or host name (resolved first)
    std::size_t payloadSize = 56;
    int ttl = 64;
    std::chrono::milliseconds timeout{4000};
};

// One ICMP echo at a time per call. Implementations are safe to call from many threads at
// once (the batch latency test runs up to 40 calls in parallel) and block the caller for
// at most about the request's time-out.
class Pinger {
  public:
    virtual ~Pinger() = default;
    virtual EchoResult echo(const EchoRequest& request) = 0;
};

// Whole milliseconds of a round trip, truncated, as the latency texts use them.
inline long long wholeMilliseconds(std::chrono::microseconds roundTrip) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip).count();
}

}  // namespace norvak::platform
