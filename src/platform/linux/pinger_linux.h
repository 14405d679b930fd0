#pragma once

#include <atomic>

#include "platform/pinger.h"

namespace norvak::platform {

// ICMP echo over an ICMP datagram socket (no privilege needed where ping_group_range
// allows it); when the system refuses that socket, a raw ICMP socket (needs root or
// CAP_NET_RAW), filtered down to its own echo's messages. One socket per echo, so calls
// from many threads do not share state.
class LinuxPinger : public Pinger {
  public:
    enum class SocketKind {
        Automatic,     // datagram socket, raw socket when refused
        DatagramOnly,  // for tests of each path
        RawOnly,
    };

    explicit LinuxPinger(SocketKind kind = SocketKind::Automatic) : kind_(kind) {}

    EchoResult echo(const EchoRequest& request) override;

  private:
    int openSocket(bool& raw);

    SocketKind kind_;
    std::atomic<bool> datagramRefused_{false};
};

}  // namespace norvak::platform
