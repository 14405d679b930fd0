#pragma once

#include <string>

#include "netconfig/dns_state.h"
#include "netconfig/route_manager.h"
#include "platform/dns_config.h"

namespace norvak::netconfig {

// Replaces the DNS servers of the local adapter (the one carrying the default gateway) and
// of the tunnel adapter while a tunnel is up, and puts the local adapter's own servers
// back. Adapters are found through the route and adapter listings. Only lists of
// well-formed dotted IPv4 addresses are ever written; anything else is refused, nothing is
// written and the state stays as it was. User-interface thread only.
class DnsConfigurator {
  public:
    DnsConfigurator(RouteManager& routes, platform::DnsConfig& dns) : routes_(routes), dns_(dns) {}

    DnsState& state() { return state_; }
    const DnsState& state() const { return state_; }
    // The default gateway found by the discovery, dotted without blanks.
    const std::string& gwipdef() const { return gwipdef_; }

    // Start-up discovery: finds the local adapter and remembers its own servers. False
    // when it failed (no routing line); the caller then leaves dnsState empty.
    bool getlocaldns();
    // getlocaldns, and dnsState := "1" when it did not fail.
    bool discoverAtStart();

    // Writes `dnsipgroup` ("aa": the empty list) as the local adapter's list and sets
    // dnsState to "2". An empty `dnsipgroup` does nothing. A refused or failed write leaves
    // dnsState unchanged. Without a local adapter nothing is written, dnsState becomes "2".
    platform::DnsWrite setlocaldns(const std::string& dnsipgroup);
    // The same for the adapter whose address line contains `tunnelAddress`; dnsState
    // becomes "2" also when no adapter matched.
    platform::DnsWrite setvpndns(const std::string& dnsipgroup, const std::string& tunnelAddress);

    // When the link comes up: with dnsState "1" and a chosen list, local then tunnel adapter.
    platform::DnsWrite ApplyChosenDns(const std::string& dnsServers,
                                      const std::string& tunnelAddress);
    // At every end of a tunnel and at close: with dnsState "2", the local adapter (and the
    // tunnel adapter, when it still holds the client's servers) gets its own servers back
    // and dnsState becomes "1" (it stays "2" when the local write failed).
    platform::DnsWrite RestoreLocalDns();
    // The advanced settings' choice to keep the adapter's own servers, while the client's
    // are in effect: the local adapter's own servers go back now; dnsState stays "2".
    platform::DnsWrite keepOwnServers();

  private:
    platform::DnsWrite writeList(const std::string& adapterName, const std::string& dnsipgroup);
    platform::DnsWrite restoreOwnList();

    RouteManager& routes_;
    platform::DnsConfig& dns_;
    DnsState state_;
    std::string gwipdef_;
    std::string tunnelAdapterWritten_;  // the tunnel adapter that holds the client's servers
};

}  // namespace norvak::netconfig
