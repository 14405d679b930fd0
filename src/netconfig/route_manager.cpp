#include "netconfig/route_manager.h"

#include <algorithm>

#include "netconfig/address_text.h"

namespace norvak::netconfig {

RouteManager::RouteManager(platform::RouteTable& table, std::size_t listSize)
    : table_(table), lists_(listSize) {}

void RouteManager::ListRoutes(std::vector<std::string>& lines) {
    netconfig::ListRoutes(table_, lines);
}

void RouteManager::ListNeighbours(std::vector<std::string>& lines) {
    netconfig::ListNeighbours(table_, lines);
}

void RouteManager::ListAdapters(std::vector<std::string>& lines) {
    netconfig::ListAdapters(table_, lines);
}

std::string RouteManager::firstRouteGateway() {
    std::vector<std::string> lines;
    ListRoutes(lines);
    return firstLineGateway(lines);
}

std::uint32_t RouteManager::interfaceIndexFor(const std::string& gateway) {
    std::vector<std::string> lines;
    ListNeighbours(lines);
    return neighbourInterfaceIndex(lines, gateway);
}

RouteListOutcome RouteManager::AddRouteList(const Tmyrouters& list) {
    RouteListOutcome outcome;
    platform::RouteRead table = table_.readRoutes();
    if (!table.ok()) return outcome;
    outcome.tableRead = true;
    if (!list.firstFilled()) return outcome;

    platform::RouteRow templ;
    if (!table.rows.empty()) templ = table.rows.front();
    const bool serviceList = &list == &lists_.routerlist2;
    std::uint32_t serviceIndex = 0;
    if (serviceList) serviceIndex = interfaceIndexFor(list[0].gateway);

    for (const Tmyrouter& entry : list) {
        if (entry.destionation.empty()) continue;
        platform::RouteRow row = templ;
        row.destination = ParseAddress(entry.destionation);
        row.mask = ParseAddress(entry.mask);
        row.nextHop = ParseAddress(entry.gateway);
        if (serviceList) {
            row.interfaceIndex = serviceIndex;
        } else {
            row.interfaceIndex = lists_.ifindexdef;
            row.type = kManagedRouteType;
            row.protocol = kManagedRouteProtocol;
        }
        ++outcome.attempted;
        if (!table_.createRoute(row).ok()) ++outcome.failed;
    }
    return outcome;
}

RouteListOutcome RouteManager::DeleteRouteList(const Tmyrouters& list) {
    RouteListOutcome outcome;
    platform::RouteRead table = table_.readRoutes();
    if (!table.ok()) return outcome;
    outcome.tableRead = true;

    // Parse the filled entries once: the lists are long and nearly empty.
    std::vector<std::uint32_t> destinations;
    for (const Tmyrouter& entry : list)
        if (!entry.destionation.empty()) destinations.push_back(ParseAddress(entry.destionation));
    if (destinations.empty()) return outcome;

    for (const platform::RouteRow& row : table.rows) {
        if (std::find(destinations.begin(), destinations.end(), row.destination) ==
            destinations.end())
            continue;
        platform::RouteRow copy = row;
        if (copy.type > 4) copy.type = 0;
        if (copy.protocol > 18) copy.protocol = 0;
        ++outcome.attempted;
        if (!table_.deleteRoute(copy).ok()) ++outcome.failed;
    }
    return outcome;
}

void RouteManager::PrepareServiceRoute(const std::string& serviceIp) {
    lists_.routerlist2.clear();
    std::string gateway = firstRouteGateway();
    lists_.routerlist2.set(0, {serviceIp, "255.255.255.255", gateway});
    lists_.routergwdef = gateway;
    lists_.ifindexdef = interfaceIndexFor(lists_.routergwdef);
}

void RouteManager::routetypeChange(int routeModeItem, const std::string& serviceIp) {
    if (routeModeItem == 0) PrepareServiceRoute(serviceIp);
}

bool RouteManager::addServiceRouteAtConnect(int routeModeItem, const std::string& serviceIp) {
    if (flags_.serviceRouteAdded || routeModeItem != 0) return false;
    PrepareServiceRoute(serviceIp);
    RouteListOutcome outcome = AddRouteList(lists_.routerlist2);
    // Only a route that is really in place counts: a refused one is tried again at the
    // next connection rather than being taken for installed.
    if (!outcome.tableRead || outcome.attempted == 0 || outcome.failed > 0) return false;
    flags_.serviceRouteAdded = true;
    return true;
}

void RouteManager::removeServiceRouteAtClose() {
    if (!flags_.serviceRouteAdded) return;
    DeleteRouteList(lists_.routerlist2);
    flags_.serviceRouteAdded = false;
}

}  // namespace norvak::netconfig
