#pragma once

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/dns_config.h"

namespace norvak::platform {

// Adapters' DNS lists held in memory: a write sets the adapter's static list (comma
// joined), an empty write clears it. For tests and the demo; adapters can be made
// unreadable and writes refused.
class MemoryDnsConfig : public DnsConfig {
  public:
    std::optional<AdapterDnsServers> readServers(const std::string& adapterName) override;
    DnsWrite writeServers(const std::string& adapterName,
                          const std::vector<std::string>& servers) override;

    void setAdapter(const std::string& adapterName, AdapterDnsServers servers);
    AdapterDnsServers adapter(const std::string& adapterName) const;
    void setUnreadable(const std::string& adapterName, bool unreadable);
    void setRefuseWrites(bool refuse);
    // Every accepted write, in order: adapter name and the list written.
    std::vector<std::pair<std::string, std::string>> writes() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, AdapterDnsServers> adapters_;
    std::set<std::string> unreadable_;
    bool refuseWrites_ = false;
    std::vector<std::pair<std::string, std::string>> writes_;
};

// The demo network's adapter "eth0" (see fillDemoNetwork) with the DHCP-provided server
// 192.168.1.1 and no static list.
void fillDemoDns(MemoryDnsConfig& dns);

}  // namespace norvak::platform
