/*
 * Parses and rewrites the nameserver lines of resolv.conf and implements the resolv.conf back-end.
 * Before the first change, the original text is stored as resolv.conf.saved in the state
 * directory. Later writes start from that saved text rather than the current file, so repeated
 * changes do not build on each other. Writing the adapter's own servers puts the saved text back
 * and deletes the save.
 */
#include "platform/linux/dns_config_linux.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/dns_text.h"
#include "platform/linux/system_file.h"

namespace norvak::platform {

namespace fs = std::filesystem;
using namespace dnstext;
using systemfile::readFile;

namespace {

bool isNameserverLine(const std::string& line) {
    auto tokens = words(line);
    return !tokens.empty() && tokens[0] == "nameserver";
}

}  // namespace

// Only the second token counts; "nameserver ::1" adds nothing because ipv4Token accepts dotted
// IPv4 only.
std::vector<std::string> resolvConfServers(const std::string& content) {
    std::vector<std::string> servers;
    for (const auto& line : lines(content)) {
        auto tokens = words(line);
        if (tokens.size() >= 2 && tokens[0] == "nameserver")
            if (auto server = ipv4Token(tokens[1])) servers.push_back(*server);
    }
    return servers;
}

// Example: "search lan", "nameserver a", "options x", "nameserver b" with servers {c} gives
// "search lan", "nameserver c", "options x". An empty list drops every nameserver line, and every
// output line ends in a newline.
std::string replaceResolvConfServers(const std::string& content,
                                     const std::vector<std::string>& servers) {
    std::string ours;
    for (const auto& server : servers) ours += "nameserver " + server + "\n";
    std::string out;
    bool placed = false;
    for (const auto& line : lines(content)) {
        if (isNameserverLine(line)) {
            if (!placed) out += ours;
            placed = true;
            continue;
        }
        out += line + "\n";
    }
    if (!placed) out += ours;
    return out;
}

std::optional<AdapterDnsServers> LinuxDnsConfig::readResolvConf(const std::string& adapterName) {
    // The saved copy comes first, so while replacement servers are set, reads still report the
    // original ones.
    std::optional<std::string> content =
        readFile(options_.stateDirectory / "resolv.conf.saved", false);
    if (!content) content = readFile(options_.resolvConf, true);
    if (!content) return std::nullopt;
    AdapterDnsServers servers;
    auto dhcp = dhcpServers(adapterName);
    servers.dhcpNameServer = joined(dhcp, ' ');
    // The file's list is reported as a static setting only when no DHCP servers were found.
    if (dhcp.empty()) servers.nameServer = joined(resolvConfServers(*content), ',');
    return servers;
}

DnsWrite LinuxDnsConfig::writeResolvConf(const std::vector<std::string>& servers) {
    const fs::path statePath = options_.stateDirectory / "resolv.conf.saved";
    std::error_code ec;
    // Symlinks are resolved so the real file is replaced, not the link; if that fails, the
    // configured path is used.
    fs::path target = fs::weakly_canonical(options_.resolvConf, ec);
    if (ec) target = options_.resolvConf;
    auto current = readFile(target, true);
    if (!current) return {DnsWriteStatus::Failed, target.string() + ": " + std::strerror(errno)};
    auto saved = readFile(statePath, false);
    const std::string& original = saved ? *saved : *current;

    std::string error;
    // A list equal to the original servers is treated as a restore, just like an empty list.
    if (servers.empty() || servers == resolvConfServers(original)) {
        // The adapter's own servers: put back exactly what was there before the first change.
        if (!saved) return {};
        // The file is rewritten only when its text differs from the saved text.
        if (*current != original && !systemfile::replaceFile(target, original, error))
            return {DnsWriteStatus::Failed, error};
        fs::remove(statePath, ec);
        return {};
    }
    // The original is saved only on the first change, so the true original survives repeated
    // writes.
    if (!saved && !systemfile::writeStateFile(statePath, original, error))
        return {DnsWriteStatus::Failed, error};
    if (!systemfile::replaceFile(target, replaceResolvConfServers(original, servers), error))
        return {DnsWriteStatus::Failed, error};
    return {};
}

}  // namespace norvak::platform
