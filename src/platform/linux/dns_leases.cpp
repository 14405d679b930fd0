/*
 * Finds an adapter's DHCP-provided DNS servers by reading the lease files of three DHCP clients in
 * a fixed order: the systemd-networkd file named by the interface index, then NetworkManager lease
 * files, then dhclient lease files. leaseServers parses one file's text, whether it holds "DNS="
 * lines or dhclient option lines. dhcpServers returns the first source that yields a non-empty
 * list, or an empty list if none does.
 */
#include "platform/linux/dns_config_linux.h"

#include <net/if.h>

#include <sstream>

#include "platform/linux/dns_text.h"
#include "platform/linux/system_file.h"

namespace norvak::platform {

namespace fs = std::filesystem;
using namespace dnstext;
using systemfile::readFile;

namespace {

// The servers of a lease file: "DNS=a b" (systemd-networkd, NetworkManager) or the last
// "option domain-name-servers a,b;" for the interface (dhclient).
std::vector<std::string> leaseServers(const std::string& content, const std::string& link) {
    std::vector<std::string> servers;
    std::string interface;
    for (const auto& line : lines(content)) {
        auto tokens = words(line);
        if (tokens.empty()) continue;
        if (line.rfind("DNS=", 0) == 0) {
            servers.clear();
            for (auto& token : words(line.substr(4)))
                if (auto server = ipv4Token(token)) servers.push_back(*server);
        } else if (tokens[0] == "interface" && tokens.size() > 1) {
            // A dhclient line such as `interface "eth0";` becomes eth0 once the quotes and
            // semicolon are removed, and it scopes the option lines that follow.
            interface = tokens[1];
            std::erase(interface, '"');
            std::erase(interface, ';');
        } else if (tokens[0] == "option" && tokens.size() > 2 &&
                   tokens[1] == "domain-name-servers" && (interface.empty() || interface == link)) {
            servers.clear();
            std::string list;
            for (std::size_t i = 2; i < tokens.size(); ++i) list += tokens[i];
            std::erase(list, ';');
            std::string piece;
            std::istringstream in(list);
            while (std::getline(in, piece, ','))
                if (auto server = ipv4Token(piece)) servers.push_back(*server);
        }
    }
    return servers;
}

}  // namespace

std::vector<std::string> LinuxDnsConfig::dhcpServers(const std::string& adapterName) const {
    // if_nametoindex gives 0 for an unknown interface, and the networkd file is then skipped.
    if (unsigned index = if_nametoindex(adapterName.c_str()); index != 0) {
        if (auto content = readFile(options_.networkdLeases / std::to_string(index), false)) {
            auto servers = leaseServers(*content, adapterName);
            if (!servers.empty()) return servers;
        }
    }
    auto scan = [&](const fs::path& directory, auto&& matches) -> std::vector<std::string> {
        std::error_code ec;
        std::vector<std::string> found;
        for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (!matches(name)) continue;
            if (auto content = readFile(it->path(), false)) {
                auto servers = leaseServers(*content, adapterName);
                // Within one directory, the last matching file with servers wins, and directory
                // iteration order is unspecified.
                if (!servers.empty()) found = servers;
            }
        }
        return found;
    };
    auto servers = scan(options_.networkManagerLeases, [&](const std::string& name) {
        // For adapter eth0, only names ending in "-eth0.lease" are read.
        return endsWith(name, "-" + adapterName + ".lease");
    });
    if (!servers.empty()) return servers;
    // The dhclient match is looser: any name that contains the adapter name and ends in ".leases"
    // or ".lease".
    return scan(options_.dhclientLeases, [&](const std::string& name) {
        return name.find(adapterName) != std::string::npos &&
               (endsWith(name, ".leases") || endsWith(name, ".lease"));
    });
}

}  // namespace norvak::platform
