#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/route_table.h"
#include "platform/uplink_watcher.h"

namespace norvak::platform {

// The uplink as the tables show it: the default route of the lowest metric with a gateway
// whose interface `ours` does not name (the client's own dial-up links), and the IPv4
// addresses of that interface.
UplinkFacts uplinkFactsOf(const std::vector<RouteRow>& routes,
                          const std::vector<AdapterRecord>& adapters,
                          bool (*ours)(const std::string& interfaceName));

// Whether the interface name is one of the client's dial-up links ("nvk" and eight
// hexadecimal digits).
bool isClientLinkName(const std::string& interfaceName);

// Watches the uplink of the calling thread's network namespace over rtnetlink: link,
// IPv4 address and IPv4 route events wake a thread of its own, which reads the tables
// again once the burst is over and tells the facts when they changed. Needs no privilege.
class LinuxUplinkWatcher : public UplinkWatcher {
  public:
    LinuxUplinkWatcher() = default;
    ~LinuxUplinkWatcher() override;
    LinuxUplinkWatcher(const LinuxUplinkWatcher&) = delete;
    LinuxUplinkWatcher& operator=(const LinuxUplinkWatcher&) = delete;

    void start(Changed changed) override;
    void stop() override;

  private:
    void run(Changed changed, int socket, int wake);

    std::mutex mutex_;
    std::thread thread_;
    int wakeWrite_ = -1;
};

}  // namespace norvak::platform
