#pragma once

#include <memory>

#include "platform/dns_config.h"
#include "platform/network_journal.h"
#include "platform/route_table.h"

namespace norvak::platform {

// A route table that records the undo of each change in the journal before making it:
// a created route is journaled as added, a deleted one as removed. Deleting a route the
// journal holds as added, or creating one it holds as removed, is an undo: the entry goes
// once the change is done. A change whose undo cannot be recorded is refused.
class JournaledRouteTable : public RouteTable {
  public:
    JournaledRouteTable(std::unique_ptr<RouteTable> inner, NetworkJournal& journal)
        : inner_(std::move(inner)), journal_(journal) {}

    RouteTable& inner() { return *inner_; }

    RouteRead readRoutes() override { return inner_->readRoutes(); }
    NeighbourRead readNeighbours() override { return inner_->readNeighbours(); }
    AdapterRead readAdapters() override { return inner_->readAdapters(); }
    RouteChange createRoute(const RouteRow& row) override;
    RouteChange deleteRoute(const RouteRow& row) override;
    RouteChange blockIpv6(std::uint32_t metric) override;
    RouteChange unblockIpv6(std::uint32_t metric) override;

    // The link `interfaceName` is gone, and the system took its routes with it: the journal
    // forgets those of its routes that the client added.
    void forgetRoutesOf(const std::string& interfaceName);

  private:
    std::unique_ptr<RouteTable> inner_;
    NetworkJournal& journal_;
};

// DNS servers whose first change per adapter is journaled (with the adapter's own list)
// before it is made; giving the adapter its own servers back (an empty list, or the list
// journaled) removes the entry once done.
class JournaledDnsConfig : public DnsConfig {
  public:
    JournaledDnsConfig(std::unique_ptr<DnsConfig> inner, NetworkJournal& journal)
        : inner_(std::move(inner)), journal_(journal) {}

    DnsConfig& inner() { return *inner_; }

    std::optional<AdapterDnsServers> readServers(const std::string& adapterName) override {
        return inner_->readServers(adapterName);
    }
    DnsWrite writeServers(const std::string& adapterName,
                          const std::vector<std::string>& servers) override;

  private:
    std::unique_ptr<DnsConfig> inner_;
    NetworkJournal& journal_;
};

}  // namespace norvak::platform
