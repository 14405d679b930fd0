/*
 * Installs and removes route lists on the system route table, and remembers per list which rows it
 * created so that removal can take out exactly those rows. AddRouteList builds each route from the
 * table's first row and records every row it creates in installed_. DeleteRouteList removes
 * routerlistdef's entries by destination and every other list's recorded rows. The connect and
 * close steps install and remove the service route under the serviceRouteAdded flag.
 */
#include "netconfig/route_manager.h"

#include <algorithm>

#include "netconfig/address_text.h"
#include "platform/dns_config.h"

namespace norvak::netconfig {
namespace {

std::uint32_t prefixLength(std::uint32_t mask) {
    std::uint32_t host =
        (mask & 0xFFu) << 24 | (mask & 0xFF00u) << 8 | (mask >> 8 & 0xFF00u) | mask >> 24;
    std::uint32_t length = 0;
    while (length < 32 && (host & (0x80000000u >> length))) ++length;
    return length;
}

// The interface of the most specific route whose destination holds `gateway` (lowest
// metric among equals): where the system would send to it. A default route counts only
// when it goes through that gateway itself.
std::uint32_t routeInterfaceIndex(const std::vector<platform::RouteRow>& rows,
                                  const std::string& gateway) {
    if (!platform::isDottedIpv4(gateway) || gateway == "0.0.0.0") return kNoInterfaceIndex;
    const std::uint32_t address = ParseAddress(gateway);
    const platform::RouteRow* best = nullptr;
    for (const auto& row : rows) {
        if (row.interfaceIndex == 0 || (address & row.mask) != (row.destination & row.mask))
            continue;
        // A default route matches every address, so it is accepted only when the gateway is its
        // next hop; otherwise it would win whenever no narrower route exists.
        if (row.mask == 0 && row.nextHop != address) continue;
        // A longer prefix replaces the current best, and at equal masks a lower first metric does;
        // on a full tie the earlier row stays.
        if (!best || prefixLength(row.mask) > prefixLength(best->mask) ||
            (row.mask == best->mask && row.metric[0] < best->metric[0]))
            best = &row;
    }
    return best ? best->interfaceIndex : kNoInterfaceIndex;
}

// Metric, type and protocol are left out, so a row that differs from the recorded one only in
// those still counts as the same route.
bool sameRoute(const platform::RouteRow& a, const platform::RouteRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.interfaceIndex == b.interfaceIndex;
}

}  // namespace

bool isServiceAddress(const std::string& text) {
    return platform::isDottedIpv4(text) && text != "0.0.0.0";
}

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
    std::uint32_t index = neighbourInterfaceIndex(lines, gateway);
    if (index != kNoInterfaceIndex) return index;
    platform::RouteRead table = table_.readRoutes();
    return table.ok() ? routeInterfaceIndex(table.rows, gateway) : kNoInterfaceIndex;
}

RouteListOutcome RouteManager::AddRouteList(const Tmyrouters& list) {
    RouteListOutcome outcome;
    platform::RouteRead table = table_.readRoutes();
    if (!table.ok()) return outcome;
    outcome.tableRead = true;
    // tableRead is already true here, so a list whose entry 0 is free reports a successful read
    // with nothing attempted.
    if (!list.firstFilled()) return outcome;

    platform::RouteRow templ;
    if (!table.rows.empty()) templ = table.rows.front();
    // The service list is recognised by its identity, not its content, so a copy of routerlist2 is
    // installed like any other list.
    const bool serviceList = &list == &lists_.routerlist2;
    std::uint32_t serviceIndex = 0;
    if (serviceList) serviceIndex = interfaceIndexFor(list[0].gateway);

    for (const Tmyrouter& entry : list) {
        if (entry.destionation.empty()) continue;
        platform::RouteRow row = templ;
        row.systemProtocol = 0;  // a route of the client's, not a copy of the template's
        row.preferredSource = 0;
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
        // Only rows that were created are recorded, keyed by this list's address, for
        // deleteInstalled to remove later.
        if (table_.createRoute(row).ok())
            installed_[&list].push_back(row);
        else
            ++outcome.failed;
    }
    return outcome;
}

RouteListOutcome RouteManager::DeleteRouteList(const Tmyrouters& list) {
    platform::RouteRead table = table_.readRoutes();
    if (!table.ok()) return {};
    // Only routerlistdef removes by destination, which reaches routes that installed_ never
    // recorded.
    RouteListOutcome outcome = &list == &lists_.routerlistdef
                                   ? deleteByDestination(list, table.rows)
                                   : deleteInstalled(list, table.rows);
    outcome.tableRead = true;
    return outcome;
}

RouteListOutcome RouteManager::deleteByDestination(const Tmyrouters& list,
                                                   const std::vector<platform::RouteRow>& table) {
    RouteListOutcome outcome;
    // Parse the filled entries once: the lists are long and nearly empty.
    std::vector<std::uint32_t> destinations;
    for (const Tmyrouter& entry : list)
        if (!entry.destionation.empty()) destinations.push_back(ParseAddress(entry.destionation));
    if (destinations.empty()) return outcome;

    // Every table row with a listed destination is deleted, so several rows that share a
    // destination but differ in mask or next hop are all removed.
    for (const platform::RouteRow& row : table) {
        if (std::find(destinations.begin(), destinations.end(), row.destination) ==
            destinations.end())
            continue;
        platform::RouteRow copy = row;
        // The delete request gets type 0 when the type is above 4 and protocol 0 when the protocol
        // is above 18, while `removed` keeps the row exactly as it was read.
        if (copy.type > 4) copy.type = 0;
        if (copy.protocol > 18) copy.protocol = 0;
        ++outcome.attempted;
        if (table_.deleteRoute(copy).ok())
            outcome.removed.push_back(row);
        else
            ++outcome.failed;
    }
    return outcome;
}

RouteListOutcome RouteManager::deleteInstalled(const Tmyrouters& list,
                                               const std::vector<platform::RouteRow>& table) {
    RouteListOutcome outcome;
    auto found = installed_.find(&list);
    if (found == installed_.end()) return outcome;
    std::vector<platform::RouteRow> kept;
    for (const platform::RouteRow& ours : found->second) {
        auto row = std::find_if(table.begin(), table.end(),
                                [&](const platform::RouteRow& r) { return sameRoute(r, ours); });
        // A recorded row that is missing from the table is dropped from the record without
        // counting as attempted.
        if (row == table.end()) continue;  // already gone (its interface went down)
        ++outcome.attempted;
        if (table_.deleteRoute(*row).ok()) {
            outcome.removed.push_back(*row);
        } else {
            ++outcome.failed;
            // Rows whose deletion failed stay recorded, so a later removal of this list tries them
            // again; the list's record is erased once none remain.
            kept.push_back(ours);
        }
    }
    if (kept.empty())
        installed_.erase(found);
    else
        found->second = std::move(kept);
    return outcome;
}

void RouteManager::PrepareServiceRoute(const std::string& serviceIp) {
    // Clearing first means an unusable address leaves routerlist2 without a destination, so a
    // following AddRouteList installs nothing.
    lists_.routerlist2.clear();
    if (!flags_.defaultRouteRemoved) {
        lists_.routergwdef = firstRouteGateway();
        lists_.ifindexdef = interfaceIndexFor(lists_.routergwdef);
    }
    if (isServiceAddress(serviceIp))
        lists_.routerlist2.set(0, {serviceIp, "255.255.255.255", lists_.routergwdef});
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
    // attempted is 0 when PrepareServiceRoute left the list empty, so the flag stays clear and
    // each later connect prepares the route and tries again.
    flags_.serviceRouteAdded = true;
    return true;
}

void RouteManager::removeServiceRouteAtClose() {
    if (!flags_.serviceRouteAdded) return;
    // Removal goes through installed_, because routerlist2 is not routerlistdef, so only the row
    // this manager created is deleted.
    DeleteRouteList(lists_.routerlist2);
    // The flag clears whatever the removal returned, so a later close does not retry a failed
    // delete.
    flags_.serviceRouteAdded = false;
}

}  // namespace norvak::netconfig
