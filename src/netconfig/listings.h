#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/route_table.h"

namespace norvak::netconfig {

// Interface index used when a gateway has no neighbour entry (hexadecimal 10004).
inline constexpr std::uint32_t kNoInterfaceIndex = 65540;

// The text listings of the routing, neighbour and adapter tables. Each clears `lines`
// first. Fields are separated by "|"; readers split with the backend's split rule and
// strip blanks from the piece they compare.
//
// Routes, one line per row in table order:
//   "%15s|%15s|%15s|%8.8X|%7s|   %5.5d|    %7s|        %2.2d"
//   destination, mask, next hop, interface index, type name, next hop AS, protocol name,
//   metric; an unreadable table gives one line with the error text, an empty one nothing.
// Neighbours, one line per entry: "%8X | %12s | %16s| %10s" interface index, hardware
//   address, address, type name; none gives " ARP-cache empty.".
// Adapters, one block each: "name|description|friendly name"; then
//   "%8.8X|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s" index, type name, hardware address,
//   DHCP 1/0, first gateway, DHCP server, WINS server, DNS server, status name; then, when
//   it has addresses, "<n> IP Addresse(s): " + "address/mask | " each; then "  ".
//   None gives "no entries.".
std::vector<std::string> routeLines(const platform::RouteRead& table);
std::vector<std::string> neighbourLines(const platform::NeighbourRead& table);
std::vector<std::string> adapterLines(const platform::AdapterRead& table);

void ListRoutes(platform::RouteTable& table, std::vector<std::string>& lines);
void ListNeighbours(platform::RouteTable& table, std::vector<std::string>& lines);
void ListAdapters(platform::RouteTable& table, std::vector<std::string>& lines);

// "AA-BB-..." of the bytes; "00-00-00-00-00-00" for none.
std::string hardwareAddressText(const std::vector<std::uint8_t>& bytes);

// Field `field` (1-based) of a listing line split at "|" by the split rule, blanks removed.
std::string listingField(const std::string& line, int field);

// The next hop of the first routing line (the lowest destination, normally the default
// route), blanks removed; empty when the listing is empty.
std::string firstLineGateway(const std::vector<std::string>& routeLines);

// The hardware address of the adapter that carries the first route: G is field 3 of the
// first routing line; the answer is field 3 of the first adapter line whose field 5 (split
// with the five-piece rule) is G, blanks removed. Empty when no line matches or no routing
// line names a next hop.
std::string hardwareAddressOfFirstRoute(const std::vector<std::string>& routeLines,
                                        const std::vector<std::string>& adapterLines);

// The interface index of the first neighbour line whose address is `gateway`;
// kNoInterfaceIndex when no line matches or its index is not hexadecimal.
std::uint32_t neighbourInterfaceIndex(const std::vector<std::string>& neighbourLines,
                                      const std::string& gateway);

}  // namespace norvak::netconfig
