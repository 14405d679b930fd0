#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace norvak::platform {

// Dotted decimal text ("10.0.0.1") of an address in network byte order.
inline std::string dottedAddress(std::uint32_t address) {
    unsigned char octets[4];
    std::memcpy(octets, &address, sizeof octets);
    return std::to_string(octets[0]) + '.' + std::to_string(octets[1]) + '.' +
           std::to_string(octets[2]) + '.' + std::to_string(octets[3]);
}

// One row of the IPv4 routing table, in the shape of the system's forward row.
// Addresses are 32-bit values in network byte order (first octet in the lowest byte of
// memory), as they travel in packets.
struct RouteRow {
    std::uint32_t destination = 0;
    std::uint32_t mask = 0;
    std::uint32_t policy = 0;
    std::uint32_t nextHop = 0;
    std::uint32_t interfaceIndex = 0;
    std::uint32_t type = 0;      // 1 other, 2 invalid, 3 direct (on-link), 4 indirect
    std::uint32_t protocol = 0;  // 1 other, 2 local (kernel), 3 network management, ...
    std::uint32_t age = 0;       // seconds; 0 where the system keeps none
    std::uint32_t nextHopAs = 0;
    std::array<std::uint32_t, 5> metric{};  // metric[0] is the route's metric
    // What the system keeps beyond the row's fields, so that a removed route can be put
    // back as it was: its own protocol value (0: the port's default for new routes) and
    // the preferred source address (0: none).
    std::uint32_t systemProtocol = 0;
    std::uint32_t preferredSource = 0;
};

// One neighbour (ARP) entry.
struct NeighbourRow {
    std::uint32_t interfaceIndex = 0;
    std::vector<std::uint8_t> hardwareAddress;
    std::uint32_t address = 0;  // network byte order
    std::uint32_t type = 0;     // 1 other, 2 invalid, 3 dynamic, 4 static
};

struct AdapterAddress {
    std::string address;  // dotted decimal
    std::string mask;     // dotted decimal
};

// One network adapter with its IPv4 facts. Texts are dotted addresses as the system
// gives them, empty where it has none (for example no WINS server on Linux).
struct AdapterRecord {
    std::string name;  // the name that keys the adapter's settings (Linux: interface name)
    std::string description;
    std::string friendlyName;
    std::uint32_t index = 0;
    std::uint32_t type = 0;  // 1 other, 6 ethernet, 23 ppp, 24 loopback, 71 wireless ...
    std::vector<std::uint8_t> hardwareAddress;
    bool dhcpEnabled = false;
    std::string firstGateway;
    std::string firstDhcpServer;
    std::string firstWinsServer;
    std::string firstDnsServer;
    std::uint32_t operStatus = 0;  // 0 non-operational ... 5 operational
    std::vector<AdapterAddress> addresses;
};

// The result of reading one table: rows, or an error code with the system's text for it.
template <typename Row>
struct TableRead {
    int error = 0;  // 0 when read
    std::string errorText;
    std::vector<Row> rows;
    bool ok() const { return error == 0; }
};

using RouteRead = TableRead<RouteRow>;
using NeighbourRead = TableRead<NeighbourRow>;
using AdapterRead = TableRead<AdapterRecord>;

// Outcome of a route change: 0 when done, else the system's error code and text.
struct RouteChange {
    int error = 0;
    std::string errorText;
    bool ok() const { return error == 0; }
};

// The metrics of the two IPv6 blocks (RouteTable::blockIpv6): a dial-up link's, held while
// the link is up, and the local network block's, held while the block holds.
inline constexpr std::uint32_t kLinkIpv6BlockMetric = 1001;
inline constexpr std::uint32_t kLocalBlockIpv6Metric = 1002;

// The computer's IPv4 routing, neighbour and adapter tables, and route creation and
// deletion. Routes are those of the main table; rows come in ascending destination order.
// Errors are values; no operation throws.
class RouteTable {
  public:
    virtual ~RouteTable() = default;

    virtual RouteRead readRoutes() = 0;
    virtual NeighbourRead readNeighbours() = 0;
    virtual AdapterRead readAdapters() = 0;

    // Creates the route described by destination, mask, next hop (0: on-link), interface
    // index and metric[0]; the other fields are advisory. Refused when the interface does
    // not exist or the route is already there.
    virtual RouteChange createRoute(const RouteRow& row) = 0;
    // Deletes the route matching destination, mask, next hop, interface index and metric[0].
    virtual RouteChange deleteRoute(const RouteRow& row) = 0;

    // IPv6 is cut off beyond the networks the computer's links are on: two unreachable
    // routes, ::/1 and 8000::/1 with metric `metric`, which win over any IPv6 default route
    // by their prefix, while the links' own prefixes (more specific) keep working. Each
    // owner uses a metric of its own, so that one can lift its block while another's
    // holds. Blocking twice or lifting a block that is not there is refused.
    virtual RouteChange blockIpv6(std::uint32_t metric) = 0;
    virtual RouteChange unblockIpv6(std::uint32_t metric) = 0;
};

}  // namespace norvak::platform
