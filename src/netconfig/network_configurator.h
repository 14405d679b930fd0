#pragma once

#include <string>

#include "netconfig/dns_configurator.h"
#include "netconfig/local_block.h"
#include "netconfig/route_manager.h"

namespace norvak::netconfig {

// What a connection start needs to know about the options and the chosen line.
struct ConnectRouteRequest {
    int routeModeItem = 0;     // selected item of the route mode selector (0: global)
    std::string serviceIp;     // ClientState::serviceIp
    std::string localBlockOn;  // ClientSettings::localBlockOn: "2" on, "1" off
    std::string serverName;    // the line's server (host name or dotted address)
    HostResolver resolve;      // ResolveHostAddress
};

// The computer's network configuration around a tunnel, as one front over the routes, the
// local network block and the DNS servers. Each entry point is one step of the client's
// sequences; each inner step is best effort and goes on after a failure, as the sequences
// require. User-interface thread only.
class NetworkConfigurator {
  public:
    NetworkConfigurator(platform::RouteTable& table, platform::DnsConfig& dns,
                        std::size_t listSize = kRouteListSize);

    RouteManager& routes() { return routes_; }
    LocalNetworkBlock& block() { return block_; }
    DnsConfigurator& dns() { return dns_; }

    // Main window initialisation: the route mode (prepares the service route without
    // installing it) and the discovery of the local adapter's DNS servers.
    void initialise(int routeModeItem, const std::string& serviceIp);
    // Connection start, after the line was chosen and before the backend exchange: the
    // service route (once per run) and the local network block steps.
    void atConnectStart(const ConnectRouteRequest& request);
    // The link reached the connected state: the chosen DNS servers (empty: none).
    platform::DnsWrite atLinkUp(const std::string& dnsServers, const std::string& tunnelAddress);
    // Every end of a tunnel (disconnect, drop): line and DNS host routes go, the local
    // adapter's own DNS servers come back. The default route stays removed while blocked.
    // With `keepLineRoute`, a dropped link waiting for its redial: the block's line route
    // stays (LocalNetworkBlock::releaseAtStop).
    platform::DnsWrite atLinkEnd(bool keepLineRoute = false);
    // The uplink changed or came back: the routes through the local gateway follow it, and
    // with `holdBlock` the local network block holds on it (LocalNetworkBlock::followUplink).
    UplinkFollow followUplink(bool holdBlock);
    // Close: service route removed, block lifted (default route back), DNS restored.
    // Every step runs even when an earlier one failed. Afterwards the connection start and
    // link-up steps change nothing: a close that interrupted a connect (a termination
    // signal) is not undone by the rest of that connect.
    platform::DnsWrite atClose();
    bool closed() const { return closed_; }

  private:
    bool closed_ = false;
    RouteManager routes_;
    LocalNetworkBlock block_;
    DnsConfigurator dns_;
};

}  // namespace norvak::netconfig
