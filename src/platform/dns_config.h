#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvak::platform {

// An adapter's own DNS server lists, as the system keeps them.
struct AdapterDnsServers {
    // The static list, comma-separated; empty when the servers handed out by DHCP (or the
    // system's own configuration) apply.
    std::string nameServer;
    // The servers handed out by DHCP, as the system records them (may be blank-separated);
    // empty when unknown.
    std::string dhcpNameServer;
};

enum class DnsWriteStatus {
    Written,
    Refused,  // the list held something other than well-formed dotted IPv4 addresses
    Failed,   // the system refused the change (rights, files, service)
};

struct DnsWrite {
    DnsWriteStatus status = DnsWriteStatus::Written;
    std::string detail;  // what was refused or why it failed
    bool ok() const { return status == DnsWriteStatus::Written; }
};

// True for four decimal octets 0..255 joined by ".", without signs, blanks or leading
// zeros: the only form ever written into a system's resolver configuration.
inline bool isDottedIpv4(std::string_view text) {
    int octets = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++octets;
        if (octets == 4) return i == text.size();
        if (i >= text.size() || text[i] != '.') return false;
        ++i;
    }
}

// The DNS servers of the computer's adapters: reading an adapter's own lists and replacing
// its static list. Adapters are named as the route table's adapter records name them.
class DnsConfig {
  public:
    virtual ~DnsConfig() = default;

    // nullopt when the adapter's settings cannot be read.
    virtual std::optional<AdapterDnsServers> readServers(const std::string& adapterName) = 0;

    // Makes `servers` the adapter's static list; an empty vector gives the adapter its own
    // servers back. Every entry must satisfy isDottedIpv4, else nothing is written and the
    // result is Refused.
    virtual DnsWrite writeServers(const std::string& adapterName,
                                  const std::vector<std::string>& servers) = 0;
};

}  // namespace norvak::platform
