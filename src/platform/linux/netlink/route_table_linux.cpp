/*
 * Implements LinuxRouteTable by asking libnl for the kernel's route, neighbour, link and address
 * caches and turning them into the platform's row types, and by building rtnl_route objects for
 * adds and deletes. Each public method opens its own socket with connectSocket. libnl's negative
 * error codes become positive codes with libnl's text, through failure() for reads and changeOf()
 * for changes. Row addresses hold raw bytes in network byte order, and maskOf and prefixOf convert
 * between prefix lengths and such masks. readAdapters calls readRoutes to find each interface's
 * gateway.
 */
#include "platform/linux/netlink/route_table_linux.h"

#include <arpa/inet.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace norvak::platform {
namespace {

struct SocketDeleter {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
struct CacheDeleter {
    void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
struct RouteDeleter {
    void operator()(rtnl_route* route) const { rtnl_route_put(route); }
};
struct AddrDeleter {
    void operator()(nl_addr* address) const { nl_addr_put(address); }
};
using Socket = std::unique_ptr<nl_sock, SocketDeleter>;
using Cache = std::unique_ptr<nl_cache, CacheDeleter>;

// A connected rtnetlink socket, or the libnl error code.
Socket connectSocket(int& error) {
    Socket socket(nl_socket_alloc());
    if (!socket) {
        error = -NLE_NOMEM;
        return nullptr;
    }
    error = nl_connect(socket.get(), NETLINK_ROUTE);
    if (error < 0) return nullptr;
    return socket;
}

template <typename Row>
TableRead<Row> failure(int error) {
    TableRead<Row> read;
    // The code is stored positive whatever its sign, so -NLE_NOMEM and NLE_NOMEM both give
    // NLE_NOMEM; nl_geterror gets it as passed.
    read.error = error < 0 ? -error : error;
    read.errorText = nl_geterror(error);
    return read;
}

std::uint32_t ipv4Of(nl_addr* address) {
    if (!address || nl_addr_get_family(address) != AF_INET || nl_addr_get_len(address) != 4)
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, nl_addr_get_binary_addr(address), 4);
    return value;
}

std::uint32_t maskOf(unsigned prefixLength) {
    // Zero is handled apart because 1u << 32 is undefined, and 32 or more gives all ones; for
    // example, 24 gives ~((1 << 8) - 1) = 0xFFFFFF00, stored as htonl of that.
    if (prefixLength == 0) return 0;
    return htonl(prefixLength >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefixLength)) - 1));
}

// The prefix length of a contiguous mask; -1 for any other mask.
int prefixOf(std::uint32_t mask) {
    std::uint32_t host = ntohl(mask);
    int length = 0;
    while (length < 32 && (host & (0x80000000u >> length))) ++length;
    std::uint32_t expected =
        length == 0 ? 0 : (length == 32 ? 0xFFFFFFFFu : ~((1u << (32 - length)) - 1));
    return host == expected ? length : -1;
}

std::vector<std::uint8_t> bytesOf(nl_addr* address) {
    if (!address) return {};
    auto* data = static_cast<const std::uint8_t*>(nl_addr_get_binary_addr(address));
    return std::vector<std::uint8_t>(data, data + nl_addr_get_len(address));
}

std::uint32_t routeType(rtnl_route* route, std::uint32_t nextHop) {
    // Any type other than unicast maps to 2; a unicast route maps to 4 with a gateway and 3
    // without.
    if (rtnl_route_get_type(route) != RTN_UNICAST) return 2;
    return nextHop != 0 ? 4 : 3;
}

std::uint32_t routeProtocol(rtnl_route* route) {
    // Only the unspecified and kernel protocols get their own values, and every other protocol
    // maps to 3; the raw number is kept separately in systemProtocol.
    switch (rtnl_route_get_protocol(route)) {
        case RTPROT_UNSPEC:
            return 1;
        case RTPROT_KERNEL:
            return 2;
        default:
            return 3;
    }
}

RouteRow rowOf(rtnl_route* route) {
    RouteRow row;
    nl_addr* dst = rtnl_route_get_dst(route);
    row.destination = ipv4Of(dst);
    row.mask = maskOf(dst ? nl_addr_get_prefixlen(dst) : 0);
    // Only the first next hop is read, so a multipath route shows its first gateway and interface;
    // a zero or negative interface index becomes 0.
    if (rtnl_route_get_nnexthops(route) > 0) {
        rtnl_nexthop* hop = rtnl_route_nexthop_n(route, 0);
        row.nextHop = ipv4Of(rtnl_route_nh_get_gateway(hop));
        int index = rtnl_route_nh_get_ifindex(hop);
        row.interfaceIndex = index > 0 ? static_cast<std::uint32_t>(index) : 0;
    }
    row.type = routeType(route, row.nextHop);
    row.protocol = routeProtocol(route);
    row.metric[0] = rtnl_route_get_priority(route);
    row.systemProtocol = rtnl_route_get_protocol(route);
    row.preferredSource = ipv4Of(rtnl_route_get_pref_src(route));
    return row;
}

bool routeOrder(const RouteRow& a, const RouteRow& b) {
    return std::tuple(ntohl(a.destination), ntohl(a.mask), a.metric[0], a.interfaceIndex) <
           std::tuple(ntohl(b.destination), ntohl(b.mask), b.metric[0], b.interfaceIndex);
}

std::uint32_t neighbourType(int state) {
    // Permanent or no-ARP entries take precedence over failed or incomplete ones; every other
    // state maps to 3.
    if (state & (NUD_PERMANENT | NUD_NOARP)) return 4;
    if (state & (NUD_FAILED | NUD_INCOMPLETE)) return 2;
    return 3;
}

std::uint32_t adapterType(unsigned arpType) {
    switch (arpType) {
        case ARPHRD_ETHER:
            return 6;
        case ARPHRD_PPP:
            return 23;
        case ARPHRD_LOOPBACK:
            return 24;
        case ARPHRD_SLIP:
            return 28;
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_RADIOTAP:
            return 71;
        default:
            return 1;
    }
}

std::uint32_t operStatus(unsigned flags) {
    if (flags & IFF_RUNNING) return 5;
    if (flags & IFF_UP) return 2;
    return 0;
}

// The route object that create and delete send: destination, mask, next hop, interface
// and metric of the row, in the main table.
std::unique_ptr<rtnl_route, RouteDeleter> routeObject(const RouteRow& row, int& error) {
    int prefix = prefixOf(row.mask);
    if (prefix < 0) {
        error = -NLE_INVAL;
        return nullptr;
    }
    std::unique_ptr<rtnl_route, RouteDeleter> route(rtnl_route_alloc());
    std::unique_ptr<nl_addr, AddrDeleter> dst(nl_addr_build(AF_INET, &row.destination, 4));
    rtnl_nexthop* hop = rtnl_route_nh_alloc();
    // Until the hop is added to the route nothing owns it, so each early exit frees it by hand;
    // route and dst are released by their deleters.
    if (!route || !dst || !hop) {
        if (hop) rtnl_route_nh_free(hop);
        error = -NLE_NOMEM;
        return nullptr;
    }
    nl_addr_set_prefixlen(dst.get(), prefix);
    rtnl_route_set_family(route.get(), AF_INET);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_dst(route.get(), dst.get());
    rtnl_route_set_priority(route.get(), row.metric[0]);
    rtnl_route_nh_set_ifindex(hop, static_cast<int>(row.interfaceIndex));
    if (row.nextHop != 0) {
        std::unique_ptr<nl_addr, AddrDeleter> gateway(nl_addr_build(AF_INET, &row.nextHop, 4));
        if (!gateway) {
            rtnl_route_nh_free(hop);
            error = -NLE_NOMEM;
            return nullptr;
        }
        rtnl_route_nh_set_gateway(hop, gateway.get());
    }
    rtnl_route_add_nexthop(route.get(), hop);
    error = 0;
    return route;
}

RouteChange changeOf(int error) {
    // A nonnegative result is success and returns the default RouteChange; a negative libnl code
    // becomes its positive value with libnl's text.
    if (error >= 0) return {};
    return {-error, nl_geterror(error)};
}

// One half of the IPv6 block: `upper` 8000::/1, else ::/1, unreachable, with that metric.
std::unique_ptr<rtnl_route, RouteDeleter> ipv6BlockRoute(bool upper, std::uint32_t metric) {
    // ::/1 and 8000::/1 together cover the whole IPv6 space, each with a longer prefix than ::/0;
    // they differ only in the first byte, 0x00 or 0x80.
    std::uint8_t prefix[16] = {};
    if (upper) prefix[0] = 0x80;
    std::unique_ptr<rtnl_route, RouteDeleter> route(rtnl_route_alloc());
    std::unique_ptr<nl_addr, AddrDeleter> dst(nl_addr_build(AF_INET6, prefix, sizeof prefix));
    if (!route || !dst) return nullptr;
    nl_addr_set_prefixlen(dst.get(), 1);
    rtnl_route_set_family(route.get(), AF_INET6);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_dst(route.get(), dst.get());
    rtnl_route_set_priority(route.get(), metric);
    // An unreachable route makes the kernel reject matching packets instead of forwarding them;
    // the protocol is static, as for created routes.
    rtnl_route_set_type(route.get(), RTN_UNREACHABLE);
    rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
    return route;
}

}  // namespace

RouteRead LinuxRouteTable::readRoutes() {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return failure<RouteRow>(error);
    nl_cache* raw = nullptr;
    // AF_INET asks only for IPv4 routes; the cache holds every table, and the loop keeps the main
    // one.
    error = rtnl_route_alloc_cache(socket.get(), AF_INET, 0, &raw);
    if (error < 0) return failure<RouteRow>(error);
    Cache cache(raw);

    RouteRead read;
    for (nl_object* object = nl_cache_get_first(cache.get()); object;
         object = nl_cache_get_next(object)) {
        auto* route = reinterpret_cast<rtnl_route*>(object);
        if (rtnl_route_get_table(route) != RT_TABLE_MAIN) continue;
        if (rtnl_route_get_family(route) != AF_INET) continue;
        read.rows.push_back(rowOf(route));
    }
    // The stable sort keeps the kernel's order among rows equal in destination, mask, metric and
    // interface; readAdapters relies on lower metrics coming first.
    std::stable_sort(read.rows.begin(), read.rows.end(), routeOrder);
    return read;
}

NeighbourRead LinuxRouteTable::readNeighbours() {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return failure<NeighbourRow>(error);
    nl_cache* raw = nullptr;
    error = rtnl_neigh_alloc_cache(socket.get(), &raw);
    if (error < 0) return failure<NeighbourRow>(error);
    Cache cache(raw);

    NeighbourRead read;
    for (nl_object* object = nl_cache_get_first(cache.get()); object;
         object = nl_cache_get_next(object)) {
        auto* neighbour = reinterpret_cast<rtnl_neigh*>(object);
        if (rtnl_neigh_get_family(neighbour) != AF_INET) continue;
        NeighbourRow row;
        int index = rtnl_neigh_get_ifindex(neighbour);
        row.interfaceIndex = index > 0 ? static_cast<std::uint32_t>(index) : 0;
        row.hardwareAddress = bytesOf(rtnl_neigh_get_lladdr(neighbour));
        row.address = ipv4Of(rtnl_neigh_get_dst(neighbour));
        row.type = neighbourType(rtnl_neigh_get_state(neighbour));
        read.rows.push_back(std::move(row));
    }
    return read;
}

AdapterRead LinuxRouteTable::readAdapters() {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return failure<AdapterRecord>(error);
    nl_cache* rawLinks = nullptr;
    // Links, then addresses of every family (the loop keeps IPv4), then routes through readRoutes
    // with its own socket; a failure at any step returns that error with no rows.
    error = rtnl_link_alloc_cache(socket.get(), AF_UNSPEC, &rawLinks);
    if (error < 0) return failure<AdapterRecord>(error);
    Cache links(rawLinks);
    nl_cache* rawAddresses = nullptr;
    error = rtnl_addr_alloc_cache(socket.get(), &rawAddresses);
    if (error < 0) return failure<AdapterRecord>(error);
    Cache addresses(rawAddresses);
    RouteRead routes = readRoutes();
    if (!routes.ok()) {
        AdapterRead read;
        read.error = routes.error;
        read.errorText = routes.errorText;
        return read;
    }

    // First gateway of each interface: its default route with the lowest metric.
    std::map<std::uint32_t, std::uint32_t> gateways;
    // Default routes come sorted by metric, and emplace keeps the first entry per interface: with
    // defaults of metric 600 and 100 on interface 2, the metric-100 gateway is kept.
    for (const RouteRow& row : routes.rows)
        if (row.destination == 0 && row.mask == 0 && row.nextHop != 0)
            gateways.emplace(row.interfaceIndex, row.nextHop);

    AdapterRead read;
    for (nl_object* object = nl_cache_get_first(links.get()); object;
         object = nl_cache_get_next(object)) {
        auto* link = reinterpret_cast<rtnl_link*>(object);
        unsigned flags = rtnl_link_get_flags(link);
        if (flags & IFF_LOOPBACK) continue;
        AdapterRecord adapter;
        adapter.index = static_cast<std::uint32_t>(rtnl_link_get_ifindex(link));
        adapter.name = rtnl_link_get_name(link) ? rtnl_link_get_name(link) : "";
        const char* kind = rtnl_link_get_type(link);
        // With no link kind the description is "ether"; an empty or missing alias falls back to
        // the interface name.
        adapter.description = kind ? kind : "ether";
        const char* alias = rtnl_link_get_ifalias(link);
        adapter.friendlyName = alias && *alias ? alias : adapter.name;
        adapter.type = adapterType(rtnl_link_get_arptype(link));
        adapter.hardwareAddress = bytesOf(rtnl_link_get_addr(link));
        // The hardware address is kept only for types mapped from ARPHRD_ETHER or the two IEEE
        // 802.11 ARP types, that is 6 and 71.
        if (adapter.type != 6 && adapter.type != 71) adapter.hardwareAddress.clear();
        adapter.operStatus = operStatus(flags);
        if (auto it = gateways.find(adapter.index); it != gateways.end())
            adapter.firstGateway = dottedAddress(it->second);
        if (firstDnsServer_) adapter.firstDnsServer = firstDnsServer_(adapter.name);

        for (nl_object* a = nl_cache_get_first(addresses.get()); a; a = nl_cache_get_next(a)) {
            auto* address = reinterpret_cast<rtnl_addr*>(a);
            if (rtnl_addr_get_family(address) != AF_INET) continue;
            if (static_cast<std::uint32_t>(rtnl_addr_get_ifindex(address)) != adapter.index)
                continue;
            std::uint32_t local = ipv4Of(rtnl_addr_get_local(address));
            adapter.addresses.push_back(
                {dottedAddress(local),
                 dottedAddress(maskOf(static_cast<unsigned>(rtnl_addr_get_prefixlen(address))))});
            // One address without IFA_F_PERMANENT is enough to set the flag, and nothing clears it
            // afterwards.
            if (!(rtnl_addr_get_flags(address) & IFA_F_PERMANENT)) adapter.dhcpEnabled = true;
        }
        read.rows.push_back(std::move(adapter));
    }
    std::sort(read.rows.begin(), read.rows.end(),
              [](const AdapterRecord& a, const AdapterRecord& b) { return a.index < b.index; });
    return read;
}

RouteChange LinuxRouteTable::createRoute(const RouteRow& row) {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return changeOf(error);
    auto route = routeObject(row, error);
    if (!route) return changeOf(error);
    // Protocols 1 to 255 are kept, so a route read with protocol 16 goes back with 16; 0, or a
    // value beyond one byte, becomes static.
    rtnl_route_set_protocol(route.get(), row.systemProtocol != 0 && row.systemProtocol <= 255
                                             ? static_cast<std::uint8_t>(row.systemProtocol)
                                             : RTPROT_STATIC);
    if (row.preferredSource != 0) {
        std::unique_ptr<nl_addr, AddrDeleter> source(
            nl_addr_build(AF_INET, &row.preferredSource, 4));
        if (source) rtnl_route_set_pref_src(route.get(), source.get());
    }
    rtnl_route_set_type(route.get(), RTN_UNICAST);
    rtnl_route_set_scope(route.get(), row.nextHop != 0 ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK);
    // NLM_F_EXCL makes the add fail when the same route already exists, instead of replacing it.
    return changeOf(rtnl_route_add(socket.get(), route.get(), NLM_F_EXCL));
}

RouteChange LinuxRouteTable::deleteRoute(const RouteRow& row) {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return changeOf(error);
    auto route = routeObject(row, error);
    if (!route) return changeOf(error);
    // Scope "nowhere" and protocol 0 match any route with these addresses.
    rtnl_route_set_scope(route.get(), RT_SCOPE_NOWHERE);
    rtnl_route_set_protocol(route.get(), 0);
    return changeOf(rtnl_route_delete(socket.get(), route.get(), 0));
}

RouteChange LinuxRouteTable::blockIpv6(std::uint32_t metric) {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return changeOf(error);
    for (bool upper : {false, true}) {
        auto route = ipv6BlockRoute(upper, metric);
        if (!route) return changeOf(-NLE_NOMEM);
        error = rtnl_route_add(socket.get(), route.get(), NLM_F_EXCL);
        if (error < 0) {
            // Half a block is no block: the first half goes again.
            if (upper) rtnl_route_delete(socket.get(), ipv6BlockRoute(false, metric).get(), 0);
            return changeOf(error);
        }
    }
    return {};
}

RouteChange LinuxRouteTable::unblockIpv6(std::uint32_t metric) {
    int error = 0;
    Socket socket = connectSocket(error);
    if (!socket) return changeOf(error);
    // Both halves are tried even when the first delete fails, and only the first error is
    // reported: if ::/1 is missing but 8000::/1 is removed, the result still carries the ::/1
    // error.
    int first = 0;
    for (bool upper : {false, true}) {
        auto route = ipv6BlockRoute(upper, metric);
        if (!route) return changeOf(-NLE_NOMEM);
        error = rtnl_route_delete(socket.get(), route.get(), 0);
        if (error < 0 && first == 0) first = error;
    }
    return changeOf(first);
}

}  // namespace norvak::platform
