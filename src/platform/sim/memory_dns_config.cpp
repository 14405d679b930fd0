/*
 * Keeps adapters' DNS settings in a map guarded by one mutex, with switches that make reads fail
 * per adapter or make writes fail. Every method takes the lock, so a test may drive it from
 * several threads while it inspects the recorded writes.
 */
#include "platform/sim/memory_dns_config.h"

namespace norvak::platform {

std::optional<AdapterDnsServers> MemoryDnsConfig::readServers(const std::string& adapterName) {
    std::lock_guard lock(mutex_);
    // The unreadable mark wins even over a stored adapter, while an adapter never set reads as
    // empty settings rather than as a failure.
    if (unreadable_.count(adapterName)) return std::nullopt;
    auto it = adapters_.find(adapterName);
    if (it == adapters_.end()) return AdapterDnsServers{};
    return it->second;
}

DnsWrite MemoryDnsConfig::writeServers(const std::string& adapterName,
                                       const std::vector<std::string>& servers) {
    std::lock_guard lock(mutex_);
    std::string list;
    for (const auto& server : servers) {
        // Validation runs before the refuse switch is looked at, so a bad server is reported as
        // Refused even while writes are refused, and a partly bad list stores nothing.
        if (!isDottedIpv4(server)) return {DnsWriteStatus::Refused, "not an IPv4 address"};
        if (!list.empty()) list += ',';
        list += server;
    }
    if (refuseWrites_) return {DnsWriteStatus::Failed, "Access is denied."};
    // Only nameServer changes and the other fields stay. Servers A and B are stored as "A,B", and
    // an empty server list stores an empty text, which clears the static list.
    adapters_[adapterName].nameServer = list;
    writes_.emplace_back(adapterName, list);
    return {};
}

void MemoryDnsConfig::setAdapter(const std::string& adapterName, AdapterDnsServers servers) {
    std::lock_guard lock(mutex_);
    adapters_[adapterName] = std::move(servers);
}

AdapterDnsServers MemoryDnsConfig::adapter(const std::string& adapterName) const {
    std::lock_guard lock(mutex_);
    auto it = adapters_.find(adapterName);
    return it == adapters_.end() ? AdapterDnsServers{} : it->second;
}

void MemoryDnsConfig::setUnreadable(const std::string& adapterName, bool unreadable) {
    std::lock_guard lock(mutex_);
    if (unreadable)
        unreadable_.insert(adapterName);
    else
        unreadable_.erase(adapterName);
}

void MemoryDnsConfig::setRefuseWrites(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseWrites_ = refuse;
}

std::vector<std::pair<std::string, std::string>> MemoryDnsConfig::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void fillDemoDns(MemoryDnsConfig& dns) {
    dns.setAdapter("eth0", {"", "192.168.1.1"});
}

}  // namespace norvak::platform
