#pragma once

#include "platform/dns_config.h"
#include "platform/remote/helper_channel.h"
#include "platform/route_table.h"
#include "platform/services.h"

namespace norvak::platform::remote {

// The route table of the computer, read and changed by the network helper. Errors the
// helper reports (an unreachable helper, a refused request) are error values with its text.
class RemoteRouteTable : public RouteTable {
  public:
    explicit RemoteRouteTable(HelperChannel& channel) : channel_(channel) {}
    RouteRead readRoutes() override;
    NeighbourRead readNeighbours() override;
    AdapterRead readAdapters() override;
    RouteChange createRoute(const RouteRow& row) override;
    RouteChange deleteRoute(const RouteRow& row) override;
    RouteChange blockIpv6(std::uint32_t metric) override;
    RouteChange unblockIpv6(std::uint32_t metric) override;

  private:
    RouteChange change(const char* op, const RouteRow& row);
    RouteChange answer(const wire::Json& reply);
    HelperChannel& channel_;
};

// The adapters' DNS servers, read and written by the network helper. A list the helper
// refuses is Refused; an unreachable helper is Failed with its text.
class RemoteDnsConfig : public DnsConfig {
  public:
    explicit RemoteDnsConfig(HelperChannel& channel) : channel_(channel) {}
    std::optional<AdapterDnsServers> readServers(const std::string& adapterName) override;
    DnsWrite writeServers(const std::string& adapterName,
                          const std::vector<std::string>& servers) override;

  private:
    HelperChannel& channel_;
};

class RemoteServices : public Services {
  public:
    explicit RemoteServices(HelperChannel& channel) : channel_(channel) {}
    std::optional<ProcessId> findDialServiceHost() override;
    bool terminateProcess(ProcessId process) override;
    bool startService(const std::string& name) override;
    // An unreachable helper cannot dial either: its code and text are the answer.
    DialStackCheck prepareDialStack(int vpnStrategy) override;

  private:
    HelperChannel& channel_;
};

}  // namespace norvak::platform::remote
