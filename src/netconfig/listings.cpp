/*
 * Turns the route, neighbour and adapter tables read from the platform into fixed-format text
 * lines, and reads fields back out of such lines. The List functions read a table and pass it to
 * the matching line builder, and every builder gives only the error text for an unreadable table.
 * The readers split a line at "|" and strip blanks, so they depend on the column order the
 * builders print: field 3 of a route line is the next hop, field 3 of a neighbour line its
 * address, field 5 of an adapter's second line its first gateway.
 */
#include "netconfig/listings.h"

#include <array>
#include <cstdio>

#include "netconfig/address_text.h"
#include "util/strings.h"

namespace norvak::netconfig {
namespace {

// Names shown in the listings; nothing reads them back.
constexpr std::array<const char*, 5> kRouteTypeNames{"none", "other", "invalid", "direct",
                                                     "remote"};
constexpr std::array<const char*, 19> kProtocolNames{
    "none",  "other", "local", "netmgmt", "icmp", "egp",  "ggp",   "hello", "rip", "is-is",
    "es-is", "cisco", "bbn",   "ospf",    "bgp",  "idpr", "eigrp", "dvmrp", "rpl"};
constexpr std::array<const char*, 5> kNeighbourTypeNames{"none", "other", "invalid", "dynamic",
                                                         "static"};
constexpr std::array<const char*, 6> kOperStatusNames{
    "non operational", "unreachable", "disconnected", "connecting", "connected", "operational"};

// Any value past the end of the table falls back to the first name, so protocol 25 prints as
// "none" and an unknown status as "non operational".
template <std::size_t N>
const char* nameOf(const std::array<const char*, N>& names, std::uint32_t value) {
    return value < N ? names[value] : names[0];
}

// Names only the adapter types listed here; every other type prints as "other".
const char* adapterTypeName(std::uint32_t type) {
    switch (type) {
        case 6:
            return "ether";
        case 9:
            return "token";
        case 15:
            return "fddi";
        case 23:
            return "ppp";
        case 24:
            return "lo";
        case 28:
            return "slip";
        case 71:
            return "wlan";
        default:
            return "other";
    }
}

// Formats into a 256-byte stack buffer first. When snprintf reports a longer result, e.g. 300
// characters, it formats again into a 301-byte vector so the text is not cut; a formatting error
// gives an empty string.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[256];
    int size = std::snprintf(buffer, sizeof buffer, pattern, args...);
    if (size < 0) return {};
    if (static_cast<std::size_t>(size) < sizeof buffer) return std::string(buffer, size);
    std::vector<char> large(static_cast<std::size_t>(size) + 1);
    std::snprintf(large.data(), large.size(), pattern, args...);
    return std::string(large.data(), static_cast<std::size_t>(size));
}

}  // namespace

// Each byte becomes two upper-case hex digits joined by dashes, so bytes 10 and 255 give "0A-FF".
std::string hardwareAddressText(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return "00-00-00-00-00-00";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += '-';
        text += format("%02X", static_cast<unsigned>(bytes[i]));
    }
    return text;
}

std::vector<std::string> routeLines(const platform::RouteRead& table) {
    std::vector<std::string> lines;
    if (!table.ok()) {
        lines.push_back(table.errorText);
        return lines;
    }
    // Only the first metric is printed. "%5.5u" and "%2.2u" pad with zeros, so AS 7 shows as
    // "00007" and metric 5 as "05".
    for (const auto& row : table.rows) {
        lines.push_back(format("%15s|%15s|%15s|%8.8X|%7s|   %5.5u|    %7s|        %2.2u",
                               AddressText(row.destination).c_str(), AddressText(row.mask).c_str(),
                               AddressText(row.nextHop).c_str(), row.interfaceIndex,
                               nameOf(kRouteTypeNames, row.type), row.nextHopAs,
                               nameOf(kProtocolNames, row.protocol), row.metric[0]));
    }
    return lines;
}

std::vector<std::string> neighbourLines(const platform::NeighbourRead& table) {
    std::vector<std::string> lines;
    if (!table.ok()) {
        lines.push_back(table.errorText);
        return lines;
    }
    if (table.rows.empty()) {
        lines.push_back(" ARP-cache empty.");
        return lines;
    }
    for (const auto& row : table.rows) {
        lines.push_back(format("%8X | %12s | %16s| %10s", row.interfaceIndex,
                               hardwareAddressText(row.hardwareAddress).c_str(),
                               AddressText(row.address).c_str(),
                               nameOf(kNeighbourTypeNames, row.type)));
    }
    return lines;
}

std::vector<std::string> adapterLines(const platform::AdapterRead& table) {
    std::vector<std::string> lines;
    if (!table.ok()) {
        lines.push_back(table.errorText);
        return lines;
    }
    if (table.rows.empty()) {
        lines.push_back("no entries.");
        return lines;
    }
    for (const auto& adapter : table.rows) {
        lines.push_back(adapter.name + "|" + adapter.description + "|" + adapter.friendlyName);
        // The first gateway lands in the fifth field of this line, which
        // hardwareAddressOfFirstRoute matches, and the hardware address lands in the third, which
        // it returns.
        lines.push_back(format(
            "%8.8X|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s", adapter.index,
            adapterTypeName(adapter.type), hardwareAddressText(adapter.hardwareAddress).c_str(),
            adapter.dhcpEnabled ? 1 : 0, adapter.firstGateway.c_str(),
            adapter.firstDhcpServer.c_str(), adapter.firstWinsServer.c_str(),
            adapter.firstDnsServer.c_str(), nameOf(kOperStatusNames, adapter.operStatus)));
        if (!adapter.addresses.empty()) {
            std::string line = std::to_string(adapter.addresses.size()) + " IP Addresse(s): ";
            for (const auto& address : adapter.addresses)
                line += address.address + "/" + address.mask + " | ";
            lines.push_back(line);
        }
        lines.push_back("  ");
    }
    return lines;
}

// Assignment replaces whatever `lines` held before.
void ListRoutes(platform::RouteTable& table, std::vector<std::string>& lines) {
    lines = routeLines(table.readRoutes());
}

void ListNeighbours(platform::RouteTable& table, std::vector<std::string>& lines) {
    lines = neighbourLines(table.readNeighbours());
}

void ListAdapters(platform::RouteTable& table, std::vector<std::string>& lines) {
    lines = adapterLines(table.readAdapters());
}

// The pieces come from util::splitTen. A field below 1 or past the last piece gives an empty
// string rather than an error.
std::string listingField(const std::string& line, int field) {
    auto pieces = util::splitTen(line, "|");
    if (field < 1 || field > static_cast<int>(pieces.size())) return {};
    return StripSpaces(pieces[static_cast<std::size_t>(field - 1)]);
}

std::string firstLineGateway(const std::vector<std::string>& routeLines) {
    if (routeLines.empty()) return {};
    return listingField(routeLines.front(), 3);
}

std::string hardwareAddressOfFirstRoute(const std::vector<std::string>& routeLines,
                                        const std::vector<std::string>& adapterLines) {
    const std::string gateway = firstLineGateway(routeLines);
    // An empty next hop would match every line with fewer than five fields.
    if (gateway.empty()) return {};
    for (const auto& line : adapterLines) {
        const util::SplitFiveResult pieces = util::splitFive(line, "|");
        // Both lines of every adapter block are tried. Only a line whose fifth piece equals the
        // gateway matches, and its third piece is returned.
        if (StripSpaces(pieces[4]) == gateway) return StripSpaces(pieces[2]);
    }
    return {};
}

std::uint32_t neighbourInterfaceIndex(const std::vector<std::string>& neighbourLines,
                                      const std::string& gateway) {
    for (const auto& line : neighbourLines) {
        // Only the first line with a matching address counts, even when its index then turns out
        // unusable.
        if (listingField(line, 3) != gateway) continue;
        std::string index = listingField(line, 1);
        // More than eight hex digits cannot fit in 32 bits, so such an index is refused like a
        // non-hex one.
        if (index.empty() || index.size() > 8) return kNoInterfaceIndex;
        std::uint32_t value = 0;
        for (char c : index) {
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return kNoInterfaceIndex;
            // Hex digits accumulate most significant first: "1A" gives 1*16 + 10 = 26.
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }
    return kNoInterfaceIndex;
}

}  // namespace norvak::netconfig
