/*
 * Picks the systemd-resolved or the resolv.conf back-end and passes each public DNS call to the
 * matching private reader or writer, after checking the interface name and, for writes, every
 * address. usesResolved is worked out again on every call, so a backend that changes between calls
 * is followed. recoverLeftovers looks through the state directory for save files left by an
 * earlier run, restores each one, and returns the first failure while still trying the rest.
 */
#include "platform/linux/dns_config_linux.h"

#include "platform/linux/dns_text.h"
#include "platform/linux/system_file.h"

namespace norvak::platform {

namespace fs = std::filesystem;
using namespace dnstext;
using systemfile::readFile;

bool LinuxDnsConfig::usesResolved() const {
    // An explicit backend in the options always wins; only Automatic goes on to probe the system.
    if (options_.backend != Backend::Automatic) return options_.backend == Backend::Resolved;
    std::error_code ec;
    // Without resolved's socket, resolv.conf is edited directly.
    if (!fs::exists(options_.resolvedSocket, ec)) return false;
    fs::path real = fs::weakly_canonical(options_.resolvConf, ec);
    // A resolv.conf whose real path lies under resolved's runtime folder is a file that resolved
    // manages.
    if (!ec && real.string().rfind("/run/systemd/resolve/", 0) == 0) return true;
    auto content = readFile(options_.resolvConf, false);
    if (!content) return false;
    auto servers = resolvConfServers(*content);
    if (servers.empty()) return false;
    for (const auto& server : servers)
        if (server != "127.0.0.53" && server != "127.0.0.54") return false;
    return true;
}

std::optional<AdapterDnsServers> LinuxDnsConfig::readServers(const std::string& adapterName) {
    if (!safeLinkName(adapterName)) return std::nullopt;
    return usesResolved() ? readResolved(adapterName) : readResolvConf(adapterName);
}

DnsWrite LinuxDnsConfig::writeServers(const std::string& adapterName,
                                      const std::vector<std::string>& servers) {
    // Every address is checked before anything runs, so a list with one bad entry changes nothing.
    for (const auto& server : servers)
        if (!isDottedIpv4(server))
            return {DnsWriteStatus::Refused, "not a dotted IPv4 address: " + server};
    if (!safeLinkName(adapterName))
        return {DnsWriteStatus::Refused, "not an interface name: " + adapterName};
    return usesResolved() ? writeResolved(adapterName, servers) : writeResolvConf(servers);
}

DnsWrite LinuxDnsConfig::recoverLeftovers() {
    DnsWrite outcome;
    std::error_code ec;
    // An empty list makes writeResolvConf put back the saved resolv.conf and delete the save.
    if (fs::exists(options_.stateDirectory / "resolv.conf.saved", ec))
        outcome = writeResolvConf({});
    for (fs::directory_iterator it(options_.stateDirectory, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        const std::string prefix = "resolved-", suffix = ".saved";
        // For example, "resolved-eth0.saved" yields link "eth0"; "resolved-.saved" is exactly
        // prefix plus suffix long and is skipped by the <= test.
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            !endsWith(name, suffix))
            continue;
        std::string link = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!safeLinkName(link)) continue;
        DnsWrite restored = writeResolved(link, {});
        // Only the first failure is kept, and the remaining links are still restored.
        if (outcome.ok() && !restored.ok()) outcome = restored;
    }
    return outcome;
}

std::string LinuxDnsConfig::firstServer(const std::string& adapterName) {
    if (!safeLinkName(adapterName)) return {};
    if (usesResolved()) {
        auto servers = linkServers(adapterName);
        return servers && !servers->empty() ? servers->front() : std::string();
    }
    // Unlike readResolvConf, this reads the live file and ignores the saved copy, so it shows the
    // servers now in effect.
    auto content = readFile(options_.resolvConf, true);
    if (!content) return {};
    auto servers = resolvConfServers(*content);
    return servers.empty() ? std::string() : servers.front();
}

}  // namespace norvak::platform
