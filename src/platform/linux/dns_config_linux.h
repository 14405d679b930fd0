#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dns_config.h"

namespace norvak::platform {

// DNS servers on Linux. Where systemd-resolved serves the resolver, an adapter's list is
// its link's servers, changed with `resolvectl dns <link> ...`; otherwise the servers are
// the nameserver lines of resolv.conf, rewritten in place of the old ones (every other
// line kept). Before the first change the replaced configuration is saved in the state
// directory (so a later start still finds it), and giving an adapter its own servers back
// restores exactly what was saved. DHCP-provided lists come from the DHCP clients' lease
// files (systemd-networkd, NetworkManager, dhclient), blank-separated. Only well-formed
// dotted IPv4 addresses are ever written; no shell is involved.
class LinuxDnsConfig : public DnsConfig {
  public:
    enum class Backend { Automatic, ResolvConf, Resolved };

    struct Options {
        Backend backend = Backend::Automatic;
        std::filesystem::path resolvConf = "/etc/resolv.conf";
        std::filesystem::path stateDirectory = "/var/lib/norvak";
        std::filesystem::path networkdLeases = "/run/systemd/netif/leases";  // files by index
        std::filesystem::path networkManagerLeases = "/var/lib/NetworkManager";
        std::filesystem::path dhclientLeases = "/var/lib/dhcp";
        std::filesystem::path resolvedSocket = "/run/systemd/resolve/io.systemd.Resolve";
        std::string resolvectl = "resolvectl";  // looked up in PATH
    };

    LinuxDnsConfig() : LinuxDnsConfig(Options{}) {}
    explicit LinuxDnsConfig(Options options) : options_(std::move(options)) {}

    std::optional<AdapterDnsServers> readServers(const std::string& adapterName) override;
    DnsWrite writeServers(const std::string& adapterName,
                          const std::vector<std::string>& servers) override;

    // Puts back what an earlier run replaced and did not restore (it ended without its
    // close handling). Call once at start, before the servers are first read.
    DnsWrite recoverLeftovers();

    // The first server the adapter currently uses (for the adapter listing); may be empty.
    std::string firstServer(const std::string& adapterName);
    // Whether systemd-resolved is the backend in use.
    bool usesResolved() const;

  private:
    std::optional<AdapterDnsServers> readResolvConf(const std::string& adapterName);
    DnsWrite writeResolvConf(const std::vector<std::string>& servers);
    std::optional<AdapterDnsServers> readResolved(const std::string& adapterName);
    DnsWrite writeResolved(const std::string& adapterName, const std::vector<std::string>& servers);
    std::vector<std::string> dhcpServers(const std::string& adapterName) const;
    std::optional<std::vector<std::string>> linkServers(const std::string& adapterName) const;

    Options options_;
};

// The IPv4 nameserver addresses of a resolv.conf text, in order.
std::vector<std::string> resolvConfServers(const std::string& content);
// The text with its nameserver lines replaced by `servers` (at the place of the first
// one, or appended), every other line kept.
std::string replaceResolvConfServers(const std::string& content,
                                     const std::vector<std::string>& servers);

}  // namespace norvak::platform
