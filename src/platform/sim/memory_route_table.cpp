/*
 * Simulates the system's IPv4 routing, neighbour and adapter tables and a set of IPv6 block
 * metrics, all guarded by one mutex. The read calls hand back copies, or the access-denied code
 * while the unreadable switch is on. The change calls check the refuse switch first, then apply
 * the system's rules and report its error codes and texts. The set-up calls bypass those rules and
 * are not counted by changeCount, and fillDemoNetwork builds the demo's starting state from them.
 */
#include "platform/sim/memory_route_table.h"

#include <arpa/inet.h>
#include <algorithm>

namespace norvak::platform {
namespace {

constexpr int kNotFound = 1168;        // the system's "element not found"
constexpr int kAlreadyExists = 5010;   // "object already exists"
constexpr int kInvalidParameter = 87;  // "parameter is incorrect"
constexpr int kAccessDenied = 5;

// Destination, mask, next hop and interface decide identity; metric, type and protocol do not, so
// a route that differs only in metric counts as the same route.
bool sameRoute(const RouteRow& a, const RouteRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.interfaceIndex == b.interfaceIndex;
}

// Destination and mask are compared in host byte order, so they sort as the dotted texts read,
// then by first metric and interface index; the default route, with zero destination and mask,
// comes first.
bool routeOrder(const RouteRow& a, const RouteRow& b) {
    auto key = [](const RouteRow& r) {
        return std::tuple(ntohl(r.destination), ntohl(r.mask), r.metric[0], r.interfaceIndex);
    };
    return key(a) < key(b);
}

// The result is in network byte order, the form the RouteRow address fields hold.
std::uint32_t address(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

}  // namespace

RouteRead MemoryRouteTable::readRoutes() {
    std::lock_guard lock(mutex_);
    RouteRead read;
    if (unreadable_) {
        read.error = kAccessDenied;
        read.errorText = "Access is denied.";
        return read;
    }
    read.rows = routes_;
    // A stable sort keeps insertion order among rows with equal keys, so repeated reads list ties
    // the same way.
    std::stable_sort(read.rows.begin(), read.rows.end(), routeOrder);
    return read;
}

NeighbourRead MemoryRouteTable::readNeighbours() {
    std::lock_guard lock(mutex_);
    NeighbourRead read;
    if (unreadable_) {
        read.error = kAccessDenied;
        read.errorText = "Access is denied.";
        return read;
    }
    read.rows = neighbours_;
    return read;
}

AdapterRead MemoryRouteTable::readAdapters() {
    std::lock_guard lock(mutex_);
    AdapterRead read;
    if (unreadable_) {
        read.error = kAccessDenied;
        read.errorText = "Access is denied.";
        return read;
    }
    read.rows = adapters_;
    return read;
}

RouteChange MemoryRouteTable::createRoute(const RouteRow& row) {
    std::lock_guard lock(mutex_);
    // The checks run in this order, so a refused table reports access denied before an unknown
    // interface or a bad mask.
    if (refuseChanges_) return {kAccessDenied, "Access is denied."};
    if (!interfaceExists(row.interfaceIndex))
        return {kInvalidParameter, "The parameter is incorrect."};
    // Rejects a destination with bits outside its mask: a host part of 5 under a 24-bit mask
    // leaves nonzero bits and is refused as an invalid parameter.
    if ((row.destination & ~row.mask) != 0)
        return {kInvalidParameter, "The parameter is incorrect."};
    for (const auto& existing : routes_)
        if (sameRoute(existing, row)) return {kAlreadyExists, "The object already exists."};
    routes_.push_back(row);
    ++changes_;
    return {};
}

RouteChange MemoryRouteTable::deleteRoute(const RouteRow& row) {
    std::lock_guard lock(mutex_);
    if (refuseChanges_) return {kAccessDenied, "Access is denied."};
    auto it = std::find_if(routes_.begin(), routes_.end(),
                           [&](const RouteRow& r) { return sameRoute(r, row); });
    if (it == routes_.end()) return {kNotFound, "Element not found."};
    routes_.erase(it);
    ++changes_;
    return {};
}

RouteChange MemoryRouteTable::blockIpv6(std::uint32_t metric) {
    std::lock_guard lock(mutex_);
    if (refuseChanges_) return {kAccessDenied, "Access is denied."};
    // The set holds each metric once, so a second block with the same metric reports already
    // exists and changes nothing.
    if (!ipv6Blocks_.insert(metric).second) return {kAlreadyExists, "The object already exists."};
    ++changes_;
    return {};
}

RouteChange MemoryRouteTable::unblockIpv6(std::uint32_t metric) {
    std::lock_guard lock(mutex_);
    if (refuseChanges_) return {kAccessDenied, "Access is denied."};
    if (ipv6Blocks_.erase(metric) == 0) return {kNotFound, "Element not found."};
    ++changes_;
    return {};
}

std::set<std::uint32_t> MemoryRouteTable::ipv6Blocks() const {
    std::lock_guard lock(mutex_);
    return ipv6Blocks_;
}

// Skips the interface, mask and duplicate checks and counts no change.
void MemoryRouteTable::addRoute(const RouteRow& row) {
    std::lock_guard lock(mutex_);
    routes_.push_back(row);
}

void MemoryRouteTable::addNeighbour(const NeighbourRow& row) {
    std::lock_guard lock(mutex_);
    neighbours_.push_back(row);
}

void MemoryRouteTable::addAdapter(const AdapterRecord& adapter) {
    std::lock_guard lock(mutex_);
    adapters_.push_back(adapter);
    // Registering the index lets createRoute accept routes on this adapter.
    interfaces_.insert(adapter.index);
}

void MemoryRouteTable::removeAdapter(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(adapters_.begin(), adapters_.end(),
                           [&](const AdapterRecord& a) { return a.name == name; });
    if (it == adapters_.end()) return;
    std::uint32_t index = it->index;
    adapters_.erase(it);
    interfaces_.erase(index);
    // Every route through that index goes too, so no route is left on an interface that
    // createRoute would now reject; neighbour rows stay.
    std::erase_if(routes_, [&](const RouteRow& r) { return r.interfaceIndex == index; });
}

void MemoryRouteTable::addInterface(std::uint32_t index) {
    std::lock_guard lock(mutex_);
    interfaces_.insert(index);
}

std::vector<RouteRow> MemoryRouteTable::routes() const {
    std::lock_guard lock(mutex_);
    auto rows = routes_;
    std::stable_sort(rows.begin(), rows.end(), routeOrder);
    return rows;
}

void MemoryRouteTable::setUnreadable(bool unreadable) {
    std::lock_guard lock(mutex_);
    unreadable_ = unreadable;
}

void MemoryRouteTable::setRefuseChanges(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseChanges_ = refuse;
}

int MemoryRouteTable::changeCount() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

// Takes no lock, because createRoute calls it with mutex_ already held.
bool MemoryRouteTable::interfaceExists(std::uint32_t index) const {
    return interfaces_.count(index) > 0;
}

// Adds the adapter first, then the routes on its index 2; all go through the set-up calls, so the
// demo starts with a change count of zero.
void fillDemoNetwork(MemoryRouteTable& table) {
    AdapterRecord eth0;
    eth0.name = "eth0";
    eth0.description = "ether";
    eth0.friendlyName = "eth0";
    eth0.index = 2;
    eth0.type = 6;
    eth0.hardwareAddress = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
    eth0.firstGateway = "192.168.1.1";
    eth0.firstDnsServer = "192.168.1.1";
    eth0.operStatus = 5;
    eth0.addresses = {{"192.168.1.100", "255.255.255.0"}};
    table.addAdapter(eth0);

    RouteRow defaultRoute;
    defaultRoute.nextHop = address("192.168.1.1");
    defaultRoute.interfaceIndex = 2;
    defaultRoute.type = 4;
    defaultRoute.protocol = 3;
    defaultRoute.metric[0] = 100;
    table.addRoute(defaultRoute);

    RouteRow subnet;
    subnet.destination = address("192.168.1.0");
    subnet.mask = address("255.255.255.0");
    subnet.interfaceIndex = 2;
    subnet.type = 3;
    subnet.protocol = 2;
    subnet.metric[0] = 100;
    table.addRoute(subnet);

    NeighbourRow gateway;
    gateway.interfaceIndex = 2;
    gateway.hardwareAddress = {0x52, 0x54, 0x00, 0xab, 0xcd, 0xef};
    gateway.address = address("192.168.1.1");
    gateway.type = 3;
    table.addNeighbour(gateway);
}

}  // namespace norvak::platform
