/*
 * Keeps a tunnel's server reachable over the physical uplink while all other IPv4 traffic goes
 * through the link's interface, and cuts off IPv6 while the link is up. Free functions choose the
 * best route to an address (longest prefix, then lowest first metric), derive a host route for the
 * server from it and build the two halves of the address space. LinkRoutes applies these through a
 * RouteTable and remembers, under its mutex, exactly what it added, so that remove() (also run by
 * the destructor) deletes only those. followUplink does nothing until routeServer has recorded a
 * server and its uplink.
 */
#include "platform/linux/link_routes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace norvak::platform {

namespace {

constexpr std::uint32_t kHostMask = 0xFFFFFFFF;
constexpr std::uint32_t kTypeInvalid = 2;
constexpr std::uint32_t kTypeDirect = 3;
constexpr std::uint32_t kTypeIndirect = 4;
constexpr std::uint32_t kProtocolManagement = 3;

bool covers(const RouteRow& row, std::uint32_t destination) {
    return (destination & row.mask) == (row.destination & row.mask);
}

// Counting set bits gives the same length in either byte order, provided the mask's ones are
// contiguous.
int prefixLength(std::uint32_t mask) {
    return std::popcount(mask);
}

// A computer whose kernel has no IPv6 at all cannot leak it.
bool ipv6Missing() {
    // Only EAFNOSUPPORT counts as missing; any other socket failure, such as running out of
    // descriptors, answers false, so carryTraffic still reports the failed block.
    int probe = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        ::close(probe);
        return false;
    }
    return errno == EAFNOSUPPORT;
}

// The IPv4 addresses on the interface now; empty when it is gone.
std::vector<std::uint32_t> addressesOf(std::uint32_t interfaceIndex) {
    std::vector<std::uint32_t> found;
    char name[IF_NAMESIZE] = {};
    // Index 0, or an index with no interface now, gives an empty list; getifaddrs lists entries by
    // name, hence the name is looked up first.
    if (interfaceIndex == 0 || !::if_indextoname(interfaceIndex, name)) return found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_name || std::string(item->ifa_name) != name || !item->ifa_addr ||
            item->ifa_addr->sa_family != AF_INET)
            continue;
        // s_addr is kept as it is, in network byte order, for comparison with later snapshots.
        found.push_back(reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

std::optional<RouteRow> routeTowards(const std::vector<RouteRow>& rows, std::uint32_t destination,
                                     const SkipInterface& skip) {
    std::optional<RouteRow> best;
    for (const RouteRow& row : rows) {
        if (row.type == kTypeInvalid || !covers(row, destination)) continue;
        if (skip && skip(row.interfaceIndex)) continue;
        if (!best || prefixLength(row.mask) > prefixLength(best->mask) ||
            (prefixLength(row.mask) == prefixLength(best->mask) && row.metric[0] < best->metric[0]))
            best = row;
    }
    return best;
}

std::optional<RouteRow> serverRouteFor(const std::vector<RouteRow>& rows, std::uint32_t server,
                                       const SkipInterface& skip) {
    // An existing host route for the server means nothing is added, so nothing of it is removed
    // later either.
    for (const RouteRow& row : rows)
        if (row.destination == server && row.mask == kHostMask) return std::nullopt;
    std::optional<RouteRow> way = routeTowards(rows, server, skip);
    if (!way) return std::nullopt;
    RouteRow route;
    route.destination = server;
    route.mask = kHostMask;
    route.nextHop = way->nextHop;  // 0: the server is on the uplink's own subnet
    route.interfaceIndex = way->interfaceIndex;
    // A gateway makes the route indirect; without one, the server is reached directly on the
    // interface.
    route.type = way->nextHop != 0 ? kTypeIndirect : kTypeDirect;
    route.protocol = kProtocolManagement;
    route.metric[0] = way->metric[0];
    return route;
}

std::array<RouteRow, 2> tunnelRoutes(std::uint32_t interfaceIndex) {
    std::array<RouteRow, 2> halves{};
    for (std::size_t i = 0; i < halves.size(); ++i) {
        halves[i].destination = i == 0 ? 0 : htonl(0x80000000u);
        halves[i].mask = htonl(0x80000000u);
        halves[i].interfaceIndex = interfaceIndex;
        halves[i].type = kTypeDirect;
        halves[i].protocol = kProtocolManagement;
    }
    return halves;
}

LinkRoutes::LinkRoutes(RouteTable& routes, std::function<void(const std::string&)> interfaceGone)
    : routes_(routes), interfaceGone_(std::move(interfaceGone)) {}

LinkRoutes::~LinkRoutes() {
    remove();
}

std::optional<std::string> LinkRoutes::routeServer(std::uint32_t server,
                                                   const SkipInterface& ourLinks) {
    // The uplink is recorded whenever a way exists, even when no host route is added because one
    // is already there, so followUplink can still watch it; the table is read and changed without
    // holding the mutex.
    RouteRead table = routes_.readRoutes();
    if (!table.ok()) return "the routing table cannot be read: " + table.errorText;
    if (std::optional<RouteRow> way = routeTowards(table.rows, server, ourLinks)) {
        std::lock_guard lock(mutex_);
        server_ = server;
        uplinkIndex_ = way->interfaceIndex;
        uplinkAddresses_ = addressesOf(way->interfaceIndex);
    }
    std::optional<RouteRow> route = serverRouteFor(table.rows, server, ourLinks);
    if (!route) return std::nullopt;  // there is one already, or no way at all (the dial says)
    RouteChange change = routes_.createRoute(*route);
    if (!change.ok())
        return "the route to the server " + dottedAddress(server) +
               " cannot be added: " + change.errorText;
    std::lock_guard lock(mutex_);
    // Set only for a route this object created, so remove() never deletes one it found.
    serverRoute_ = route;
    return std::nullopt;
}

std::optional<std::string> LinkRoutes::carryTraffic(const std::string& interfaceName) {
    const std::uint32_t index = ::if_nametoindex(interfaceName.c_str());
    if (index == 0) return "the link's interface " + interfaceName + " is gone";
    std::lock_guard lock(mutex_);
    linkInterface_ = interfaceName;
    // Each half is recorded only after it was added, so if the second fails the first stays listed
    // for remove().
    for (const RouteRow& half : tunnelRoutes(index)) {
        RouteChange change = routes_.createRoute(half);
        if (!change.ok())
            return "the route " + dottedAddress(half.destination) +
                   "/1 through the link cannot be added: " + change.errorText;
        linkRoutes_.push_back(half);
    }
    RouteChange blocked = routes_.blockIpv6(kLinkIpv6BlockMetric);
    if (blocked.ok()) {
        ipv6Blocked_ = true;
    } else if (!ipv6Missing()) {
        return "IPv6 cannot be cut off while the link is up: " + blocked.errorText;
    }
    return std::nullopt;
}

void LinkRoutes::remove() {
    // Clears every record as it goes, so a second call, such as the destructor's after an explicit
    // one, does nothing.
    std::lock_guard lock(mutex_);
    if (ipv6Blocked_) routes_.unblockIpv6(kLinkIpv6BlockMetric);
    ipv6Blocked_ = false;
    bool gone = false;
    // Routes are deleted in reverse order. A failed delete whose interface no longer exists stops
    // the loop, since the kernel drops such routes with the interface, and interfaceGone_ then
    // hears the name once; other delete results are ignored.
    for (auto it = linkRoutes_.rbegin(); it != linkRoutes_.rend() && !gone; ++it)
        gone = !routes_.deleteRoute(*it).ok() && ::if_nametoindex(linkInterface_.c_str()) == 0;
    if (gone && interfaceGone_) interfaceGone_(linkInterface_);
    linkRoutes_.clear();
    if (serverRoute_) routes_.deleteRoute(*serverRoute_);
    serverRoute_.reset();
}

LinkRoutes::UplinkOutcome LinkRoutes::followUplink(const SkipInterface& ourLinks) {
    std::lock_guard lock(mutex_);
    if (server_ == 0 || uplinkIndex_ == 0) return UplinkOutcome::unchanged;
    // The tunnel's packets leave from an address of its uplink: once none is left, its
    // server no longer knows where they come from.
    if (!uplinkAddresses_.empty()) {
        const std::vector<std::uint32_t> now = addressesOf(uplinkIndex_);
        if (std::none_of(uplinkAddresses_.begin(), uplinkAddresses_.end(), [&](std::uint32_t a) {
                return std::find(now.begin(), now.end(), a) != now.end();
            }))
            return UplinkOutcome::cannotSurvive;
    }
    RouteRead table = routes_.readRoutes();
    if (!table.ok()) return UplinkOutcome::unchanged;
    std::vector<RouteRow> others;
    // Our own host route is left out; otherwise the server's /32 would always be the best way, and
    // a new gateway could never be seen.
    for (const RouteRow& row : table.rows)
        if (!serverRoute_ || row.destination != serverRoute_->destination ||
            row.mask != serverRoute_->mask || row.nextHop != serverRoute_->nextHop ||
            row.interfaceIndex != serverRoute_->interfaceIndex)
            others.push_back(row);
    std::optional<RouteRow> way = routeTowards(others, server_, ourLinks);
    if (!way) return UplinkOutcome::unchanged;
    if (way->interfaceIndex != uplinkIndex_) return UplinkOutcome::cannotSurvive;
    // Only a new gateway on the same interface is followed; without a host route of ours (one
    // existed already), a same-interface way leaves things as they are.
    if (!serverRoute_ || way->nextHop == serverRoute_->nextHop) return UplinkOutcome::unchanged;
    // Another gateway on the same interface: the server's route goes through it now.
    RouteRow moved = *serverRoute_;
    moved.nextHop = way->nextHop;
    moved.type = way->nextHop != 0 ? kTypeIndirect : kTypeDirect;
    moved.metric[0] = way->metric[0];
    // The old route is deleted before the new one is created; if creating fails, no host route of
    // ours is left, so serverRoute_ is cleared and remove() will not try to delete it again.
    routes_.deleteRoute(*serverRoute_);
    if (!routes_.createRoute(moved).ok()) {
        serverRoute_.reset();
        return UplinkOutcome::cannotSurvive;
    }
    serverRoute_ = moved;
    return UplinkOutcome::followed;
}

}  // namespace norvak::platform
