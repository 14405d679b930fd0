#pragma once

#include <string>

namespace norvak::netconfig {

// Values of DnsState::dnsState and DnsState::savedLocalDnsKind.
inline const std::string kOwnServersInEffect = "1";
inline const std::string kClientServersInEffect = "2";
inline const std::string kSavedFromStaticList = "2";
inline const std::string kSavedFromDhcpList = "3";

// Whose DNS servers are in effect and what to put back. Texts start empty.
struct DnsState {
    // "1": the local adapter's own servers apply; "2": the client wrote servers; empty until
    // the start-up discovery ran without failure (then neither apply nor restore acts).
    std::string dnsState;
    // The local adapter's list found at start: its static list, else its DHCP list.
    std::string savedLocalDns;
    // "2" when savedLocalDns is the static list, "3" when it is the DHCP list.
    std::string savedLocalDnsKind;
    // The adapter whose first gateway is the default gateway.
    std::string localAdapterName;
};

}  // namespace norvak::netconfig
