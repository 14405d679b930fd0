/*
 * Carries out the local network block on the routing table: takes out the default routes, adds
 * host routes through the local gateway, and undoes both. The Prepare methods fill the
 * RouteManager's lists from routergwdef, which the default-route removal records and followUplink
 * can move, so the removal is prepared before the host routes that use it. The RouteFlags tell
 * each step what is installed. removed_ holds every default route actually deleted so it can be
 * recreated as it was, and ipv6Blocked_ mirrors the IPv6 block.
 */
#include "netconfig/local_block.h"

#include "netconfig/dns_list.h"

namespace norvak::netconfig {

void LocalNetworkBlock::PrepareDefaultRouteRemoval() {
    RouteLists& lists = routes_.lists();
    lists.routerlistdef.clear();
    std::string gateway = routes_.firstRouteGateway();
    lists.routerlistdef.set(0, {"0.0.0.0", "0.0.0.0", gateway});
    lists.routergwdef = gateway;
    lists.ifindexdef = routes_.interfaceIndexFor(gateway);
}

void LocalNetworkBlock::PrepareDefaultRouteRestore() {
    RouteLists& lists = routes_.lists();
    lists.routerlistdef2.clear();
    // The gateway is the one recorded at removal, or the one followUplink has moved to since.
    lists.routerlistdef2.set(0, {"0.0.0.0", "0.0.0.0", lists.routergwdef});
}

void LocalNetworkBlock::PrepareLineRoute(const std::string& address) {
    RouteLists& lists = routes_.lists();
    lists.routerlistip.clear();
    lists.routerlistip.set(0, {address, "255.255.255.255", lists.routergwdef});
}

void LocalNetworkBlock::PrepareDnsRoutes(const std::string& serverList) {
    if (!serverList.empty()) {
        // The list may be comma- or blank-separated (DHCP-provided lists use blanks), and
        // only real addresses become host routes: a malformed piece would parse to
        // 0.0.0.0 and turn the host route into one whose removal takes every default
        // route with it.
        std::vector<std::string> servers = dnsServerCandidates(serverList);
        firstLocalDns_ = servers.size() > 0 ? servers[0] : std::string();
        secondLocalDns_ = servers.size() > 1 ? servers[1] : std::string();
    }
    RouteLists& lists = routes_.lists();
    lists.routerlistdns.clear();
    lists.routerlistdns.set(0, {firstLocalDns_, "255.255.255.255", lists.routergwdef});
    lists.routerlistdns.set(1, {secondLocalDns_, "255.255.255.255", lists.routergwdef});
}

void LocalNetworkBlock::blockAtConnect(const std::string& localBlockOn,
                                       const std::string& serverName,
                                       const std::string& savedLocalDns,
                                       const HostResolver& resolve) {
    RouteLists& lists = routes_.lists();
    RouteFlags& flags = routes_.flags();
    if (localBlockOn == "2") {
        if (!flags.defaultRouteRemoved) {
            PrepareDefaultRouteRemoval();
            RouteListOutcome outcome = routes_.DeleteRouteList(lists.routerlistdef);
            // Keeping the rows the platform reported as deleted lets restoreDefaultRoutes recreate
            // each one with its own gateway, interface and metric.
            removed_.insert(removed_.end(), outcome.removed.begin(), outcome.removed.end());
            setIpv6Blocked(true);
            // The flag is set even after a failed deletion, so the next start does not try the
            // removal again.
            flags.defaultRouteRemoved = true;
        }
        if (!flags.dnsRoutesAdded) {
            PrepareDnsRoutes(savedLocalDns);
            routes_.AddRouteList(lists.routerlistdns);
            flags.dnsRoutesAdded = true;
        }
        std::optional<std::string> resolved;
        // A failed resolution compares as an empty address, so the kept route is dropped and
        // replaced.
        if (flags.lineRouteAdded && lineRouteKept_) {
            // The route kept across a drop serves the same line only.
            if (resolve) resolved = resolve(serverName);
            if (resolved.value_or("") != lists.routerlistip[0].destionation) {
                routes_.DeleteRouteList(lists.routerlistip);
                flags.lineRouteAdded = false;
            }
        }
        // A kept route is considered at this start only; later starts treat the line route as
        // ordinary.
        lineRouteKept_ = false;
        if (!flags.lineRouteAdded) {
            std::string address;
            // A result from the check above is reused. When resolution fails, the route is
            // prepared with an empty destination.
            if (!resolved && resolve) resolved = resolve(serverName);
            if (resolved) address = *resolved;
            PrepareLineRoute(address);
            routes_.AddRouteList(lists.routerlistip);
            flags.lineRouteAdded = true;
        }
    } else if (localBlockOn == "1") {
        // This undoes the block in the opposite order: the default routes and IPv6 first, then
        // both kinds of host route.
        if (flags.defaultRouteRemoved) {
            PrepareDefaultRouteRestore();
            restoreDefaultRoutes();
            setIpv6Blocked(false);
            flags.defaultRouteRemoved = false;
        }
        if (flags.dnsRoutesAdded) {
            routes_.DeleteRouteList(lists.routerlistdns);
            flags.dnsRoutesAdded = false;
        }
        if (flags.lineRouteAdded) {
            routes_.DeleteRouteList(lists.routerlistip);
            flags.lineRouteAdded = false;
        }
    }
}

void LocalNetworkBlock::releaseAtStop(bool keepLineRoute) {
    RouteLists& lists = routes_.lists();
    RouteFlags& flags = routes_.flags();
    // The line route survives only when it exists and the default route is out; in every other
    // case it goes along with the DNS routes.
    lineRouteKept_ = keepLineRoute && flags.lineRouteAdded && flags.defaultRouteRemoved;
    if (flags.lineRouteAdded && !lineRouteKept_) {
        routes_.DeleteRouteList(lists.routerlistip);
        flags.lineRouteAdded = false;
    }
    if (flags.dnsRoutesAdded) {
        routes_.DeleteRouteList(lists.routerlistdns);
        flags.dnsRoutesAdded = false;
    }
}

void LocalNetworkBlock::closeSteps() {
    // Passing false also removes a line route kept across a drop, before the default routes come
    // back.
    releaseAtStop(false);
    RouteFlags& flags = routes_.flags();
    if (flags.defaultRouteRemoved) {
        PrepareDefaultRouteRestore();
        restoreDefaultRoutes();
        setIpv6Blocked(false);
        flags.defaultRouteRemoved = false;
    }
}

namespace {

// Metric, type and protocol are ignored, so a route that came back with another metric still
// counts as saved.
bool sameRoute(const platform::RouteRow& a, const platform::RouteRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.interfaceIndex == b.interfaceIndex;
}

bool isDefaultRoute(const platform::RouteRow& row) {
    return row.destination == 0 && row.mask == 0;
}

}  // namespace

UplinkFollow LocalNetworkBlock::followUplink(bool holdBlock) {
    UplinkFollow done;
    platform::RouteRead table = routes_.table().readRoutes();
    // An unreadable table leaves both results false and moves nothing.
    if (!table.ok()) return done;
    RouteLists& lists = routes_.lists();
    RouteFlags& flags = routes_.flags();
    // The uplink's way out: the default route of the lowest metric that has a gateway.
    std::optional<platform::RouteRow> uplink;
    // Rows without a next hop, or of type 2 (listed as "invalid" by the route listing), are
    // skipped. When metrics are equal, the earlier row wins.
    for (const platform::RouteRow& row : table.rows)
        if (isDefaultRoute(row) && row.nextHop != 0 && row.type != 2 &&
            (!uplink || row.metric[0] < uplink->metric[0]))
            uplink = row;
    // The uplink was chosen from the table read before these deletions, so its gateway is still
    // known after every default route is taken out.
    if (holdBlock && flags.defaultRouteRemoved) {
        for (const platform::RouteRow& row : table.rows) {
            if (!isDefaultRoute(row)) continue;
            platform::RouteRow copy = row;
            // Type and protocol values beyond the listing's name tables become 0 in the row sent
            // to delete; the saved row keeps the originals.
            if (copy.type > 4) copy.type = 0;
            if (copy.protocol > 18) copy.protocol = 0;
            // A route that could not be deleted is neither reported nor saved.
            if (!routes_.table().deleteRoute(copy).ok()) continue;
            done.defaultRoutesTakenOut = true;
            bool saved = false;
            // A route already saved, for example by an earlier uplink change, is not saved twice,
            // so the restore does not create it twice.
            for (const platform::RouteRow& kept : removed_) saved = saved || sameRoute(kept, row);
            if (!saved) removed_.push_back(row);
        }
    }
    if (!uplink) return done;
    const std::string gateway = platform::dottedAddress(uplink->nextHop);
    // With the same gateway on the same interface nothing moves, and gatewayMoved stays false.
    if (gateway == lists.routergwdef && uplink->interfaceIndex == lists.ifindexdef) return done;
    lists.routergwdef = gateway;
    lists.ifindexdef = uplink->interfaceIndex;
    done.gatewayMoved = true;
    // Each installed list goes and comes back through the new gateway.
    auto move = [&](Tmyrouters& list) {
        routes_.DeleteRouteList(list);
        // The index counts every slot, empty ones included, so each destination keeps its position
        // and empty slots stay as they are.
        std::size_t i = 0;
        for (const Tmyrouter& entry : Tmyrouters(list)) {
            if (!entry.destionation.empty()) list.set(i, {entry.destionation, entry.mask, gateway});
            ++i;
        }
        routes_.AddRouteList(list);
    };
    if (flags.serviceRouteAdded) move(lists.routerlist2);
    if (flags.dnsRoutesAdded) move(lists.routerlistdns);
    if (flags.lineRouteAdded) move(lists.routerlistip);
    return done;
}

void LocalNetworkBlock::restoreDefaultRoutes() {
    std::vector<platform::RouteRow> refused;
    for (const platform::RouteRow& row : removed_) {
        platform::RouteChange change = routes_.table().createRoute(row);
        // One that is back already (a DHCP renewal while blocked) needs nothing.
        if (!change.ok() && !routePresent(row)) refused.push_back(row);
    }
    // Of three saved rows where one is created, one is already present and one is refused, only
    // the refused one remains.
    removed_ = std::move(refused);
}

// Like the other steps, a refusal is silent; only a block in place is lifted again.
void LocalNetworkBlock::setIpv6Blocked(bool blocked) {
    // A call that asks for the current state makes no platform call.
    if (blocked == ipv6Blocked_) return;
    platform::RouteTable& table = routes_.table();
    platform::RouteChange change = blocked ? table.blockIpv6(platform::kLocalBlockIpv6Metric)
                                           : table.unblockIpv6(platform::kLocalBlockIpv6Metric);
    if (change.ok() || !blocked) ipv6Blocked_ = blocked;
}

bool LocalNetworkBlock::routePresent(const platform::RouteRow& row) {
    // The table is read afresh on each call, and a row matches on the same four fields as
    // sameRoute.
    platform::RouteRead table = routes_.table().readRoutes();
    for (const auto& present : table.rows)
        if (present.destination == row.destination && present.mask == row.mask &&
            present.nextHop == row.nextHop && present.interfaceIndex == row.interfaceIndex)
            return true;
    return false;
}

}  // namespace norvak::netconfig
