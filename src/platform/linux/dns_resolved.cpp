/*
 * The systemd-resolved back-end: it reads a link's servers by running resolvectl and parsing the
 * output, and sets them with "resolvectl dns". Before the first change, the link's original list
 * is stored one address per line in resolved-<link>.saved. Reads prefer that saved list. Writing
 * an empty list or the original list restores it through resolvectl and then deletes the save.
 */
#include "platform/linux/dns_config_linux.h"

#include <net/if.h>

#include "platform/linux/dns_text.h"
#include "platform/linux/program_runner.h"
#include "platform/linux/system_file.h"

namespace norvak::platform {

namespace fs = std::filesystem;
using namespace dnstext;
using systemfile::readFile;

std::optional<std::vector<std::string>> LinuxDnsConfig::linkServers(
    const std::string& adapterName) const {
    std::string output;
    // A nonzero result from runProgram counts as failure; "--" ends resolvectl's options before
    // the link name.
    if (runProgram({options_.resolvectl, "--", "dns", adapterName}, &output) != 0)
        return std::nullopt;
    std::vector<std::string> servers;
    auto colon = output.find("):");
    if (colon == std::string::npos) return servers;
    for (auto& token : words(output.substr(colon + 2)))
        if (auto server = ipv4Token(token)) servers.push_back(*server);
    return servers;
}

std::optional<AdapterDnsServers> LinuxDnsConfig::readResolved(const std::string& adapterName) {
    std::vector<std::string> own;
    if (auto saved =
            readFile(options_.stateDirectory / ("resolved-" + adapterName + ".saved"), false)) {
        own = words(*saved);
    } else if (auto current = linkServers(adapterName)) {
        own = *current;
    } else {
        return std::nullopt;
    }
    AdapterDnsServers servers;
    auto dhcp = dhcpServers(adapterName);
    servers.dhcpNameServer = joined(dhcp, ' ');
    // nameServer stays empty when the link's own list equals the DHCP list.
    if (dhcp.empty() || own != dhcp) servers.nameServer = joined(own, ',');
    return servers;
}

DnsWrite LinuxDnsConfig::writeResolved(const std::string& adapterName,
                                       const std::vector<std::string>& servers) {
    const fs::path statePath = options_.stateDirectory / ("resolved-" + adapterName + ".saved");
    auto saved = readFile(statePath, false);
    std::error_code ec;
    // A restore request for a link that no longer exists just drops the save file.
    if (servers.empty() && if_nametoindex(adapterName.c_str()) == 0) {
        // The link is gone (a tunnel that ended), and its servers with it.
        fs::remove(statePath, ec);
        return {};
    }
    std::vector<std::string> original;
    if (saved) {
        original = words(*saved);
    } else if (auto current = linkServers(adapterName)) {
        original = *current;
    } else {
        return {DnsWriteStatus::Failed, "resolvectl could not read the servers of " + adapterName};
    }

    if (servers.empty() || servers == original) {
        if (!saved) return {};
        std::vector<std::string> argv{options_.resolvectl, "--"};
        // An empty original list is restored with "revert", because "dns" with no addresses is not
        // used.
        if (original.empty()) {
            argv.insert(argv.end(), {"revert", adapterName});
        } else {
            argv.insert(argv.end(), {"dns", adapterName});
            argv.insert(argv.end(), original.begin(), original.end());
        }
        if (runProgram(argv, nullptr) != 0)
            return {DnsWriteStatus::Failed, "resolvectl refused to restore " + adapterName};
        fs::remove(statePath, ec);
        return {};
    }
    std::string error;
    // Saved as one address per line with a trailing newline, which words() reads back.
    if (!saved && !systemfile::writeStateFile(statePath, joined(original, '\n') + "\n", error))
        return {DnsWriteStatus::Failed, error};
    std::vector<std::string> argv{options_.resolvectl, "--", "dns", adapterName};
    argv.insert(argv.end(), servers.begin(), servers.end());
    if (runProgram(argv, nullptr) != 0)
        return {DnsWriteStatus::Failed, "resolvectl refused the servers for " + adapterName};
    return {};
}

}  // namespace norvak::platform
