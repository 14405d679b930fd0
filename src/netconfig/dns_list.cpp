/*
 * Splits DNS server text at commas and blanks and checks each piece as a dotted IPv4 address.
 * parseDnsList accepts a list only as a whole, while dnsServerCandidates keeps just the good
 * pieces.
 */
#include "netconfig/dns_list.h"

#include "platform/dns_config.h"

namespace norvak::netconfig {
namespace {

std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> parseDnsList(const std::string& text) {
    std::vector<std::string> servers = pieces(text);
    if (servers.empty()) return std::nullopt;
    for (const auto& server : servers)
        if (!platform::isDottedIpv4(server)) return std::nullopt;
    return servers;
}

std::vector<std::string> dnsServerCandidates(const std::string& text) {
    std::vector<std::string> servers;
    for (auto& piece : pieces(text))
        if (platform::isDottedIpv4(piece)) servers.push_back(piece);
    return servers;
}

}  // namespace norvak::netconfig
