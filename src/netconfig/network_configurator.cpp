/*
 * Passes each step of the client's connection sequence on to the route manager, the local network
 * block and the DNS configurator, which share the one route manager. A closed flag set by atClose
 * turns the connect-start, link-up and uplink steps into no-ops, while link-end still runs.
 */
#include "netconfig/network_configurator.h"

namespace norvak::netconfig {

// The block and the DNS configurator are handed routes_; this works because routes_ is declared
// before them in the class and so is built first.
NetworkConfigurator::NetworkConfigurator(platform::RouteTable& table, platform::DnsConfig& dns,
                                         std::size_t listSize)
    : routes_(table, listSize), block_(routes_), dns_(routes_, dns) {}

void NetworkConfigurator::initialise(int routeModeItem, const std::string& serviceIp) {
    routes_.routetypeChange(routeModeItem, serviceIp);
    dns_.discoverAtStart();
}

void NetworkConfigurator::atConnectStart(const ConnectRouteRequest& request) {
    if (closed_) return;
    routes_.addServiceRouteAtConnect(request.routeModeItem, request.serviceIp);
    block_.blockAtConnect(request.localBlockOn, request.serverName, dns_.state().savedLocalDns,
                          request.resolve);
}

platform::DnsWrite NetworkConfigurator::atLinkUp(const std::string& dnsServers,
                                                 const std::string& tunnelAddress) {
    if (closed_) return {};
    return dns_.ApplyChosenDns(dnsServers, tunnelAddress);
}

// There is no closed_ check here, so this step still acts after atClose.
platform::DnsWrite NetworkConfigurator::atLinkEnd(bool keepLineRoute) {
    block_.releaseAtStop(keepLineRoute);
    return dns_.RestoreLocalDns();
}

UplinkFollow NetworkConfigurator::followUplink(bool holdBlock) {
    if (closed_) return {};
    return block_.followUplink(holdBlock);
}

platform::DnsWrite NetworkConfigurator::atClose() {
    closed_ = true;
    routes_.removeServiceRouteAtClose();
    block_.closeSteps();
    return dns_.RestoreLocalDns();
}

}  // namespace norvak::netconfig
