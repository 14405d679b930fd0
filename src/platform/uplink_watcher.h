#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace norvak::platform {

// The computer's way out as the routing table shows it: the default route with the lowest
// metric that has a gateway (the client's own dial-up links do not count), and the IPv4
// addresses of its interface. `present` false: no such route now.
struct UplinkFacts {
    bool present = false;
    std::string gateway;        // dotted IPv4
    std::string interfaceName;  // the default route's interface
    std::uint32_t interfaceIndex = 0;
    std::vector<std::string> addresses;  // dotted IPv4, sorted

    bool operator==(const UplinkFacts&) const = default;
};

// Watches the uplink: route, address and link events of the system. After start(),
// `changed` is called with the facts as they are, then each time they change; it may run
// on a thread of the watcher and must only hand the facts on. stop() (and the destructor)
// return once no call runs any more.
class UplinkWatcher {
  public:
    using Changed = std::function<void(const UplinkFacts& facts)>;
    virtual ~UplinkWatcher() = default;
    virtual void start(Changed changed) = 0;
    virtual void stop() = 0;
};

}  // namespace norvak::platform
