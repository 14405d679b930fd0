/*
 * Switches DNS servers between the user's own list and the client's list, tracking which is in
 * effect in the shared state's dnsState. getlocaldns picks the local adapter whose gateway equals
 * the first route's gateway and saves its static list, or its DHCP list when the static one is
 * empty. ApplyChosenDns writes the client's list to that adapter and to the tunnel adapter, but
 * only while the user's own servers are in effect. RestoreLocalDns and keepOwnServers write back
 * the saved list, or the clear marker, only while the client's servers are in effect. Every list
 * goes through writeList, which refuses text that parseDnsList cannot read.
 */
#include "netconfig/dns_configurator.h"

#include "netconfig/address_text.h"
#include "netconfig/dns_list.h"
#include "util/strings.h"

namespace norvak::netconfig {
namespace {

// ASCII only: the C library's lowering depends on the locale and would change the bytes of
// a UTF-8 adapter name.
bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return util::asciiLowered(text).find(util::asciiLowered(part)) != std::string::npos;
}

// The refusal's detail ends with the rejected text.
platform::DnsWrite refusal(const std::string& list) {
    platform::DnsWrite refused{platform::DnsWriteStatus::Refused, "not a list of IPv4 addresses: "};
    refused.detail.append(list);
    return refused;
}

std::string firstField(const std::string& line) {
    return util::splitFive(line, "|")[0];
}

}  // namespace

// Returns false only when the route listing is empty. A missing gateway or no matching adapter
// still returns true, leaving localAdapterName as it was.
bool DnsConfigurator::getlocaldns() {
    std::vector<std::string> lines;
    routes_.ListRoutes(lines);
    if (lines.empty()) return false;
    gwipdef_ = listingField(lines.front(), 3);

    routes_.ListAdapters(lines);
    // An empty gateway (an unreadable table) would match every adapter without a gateway.
    if (gwipdef_.empty()) return true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // An adapter's name is the first field of the line just above the line holding the
        // matching gateway.
        if (listingField(lines[i], 5) != gwipdef_) continue;
        state_.localAdapterName = firstField(lines[i - 1]);
        // When the servers cannot be read, the previously saved list and kind stay as they were.
        if (auto servers = dns_.readServers(state_.localAdapterName)) {
            state_.savedLocalDns = servers->nameServer;
            state_.savedLocalDnsKind = kSavedFromStaticList;
            if (state_.savedLocalDns.empty()) {
                state_.savedLocalDns = servers->dhcpNameServer;
                state_.savedLocalDnsKind = kSavedFromDhcpList;
            }
        }
        break;
    }
    return true;
}

bool DnsConfigurator::discoverAtStart() {
    if (!getlocaldns()) return false;
    state_.dnsState = kOwnServersInEffect;
    return true;
}

platform::DnsWrite DnsConfigurator::writeList(const std::string& adapterName,
                                              const std::string& dnsipgroup) {
    // The clear marker writes an empty server list.
    if (dnsipgroup == kClearDnsMarker) return dns_.writeServers(adapterName, {});
    auto servers = parseDnsList(dnsipgroup);
    if (!servers) return refusal(dnsipgroup);
    return dns_.writeServers(adapterName, *servers);
}

// Empty text succeeds and changes nothing. Without a local adapter the list is only validated, yet
// the state still switches to the client's servers.
platform::DnsWrite DnsConfigurator::setlocaldns(const std::string& dnsipgroup) {
    if (dnsipgroup.empty()) return {};
    if (!state_.localAdapterName.empty()) {
        platform::DnsWrite written = writeList(state_.localAdapterName, dnsipgroup);
        if (!written.ok()) return written;
    } else if (dnsipgroup != kClearDnsMarker && !parseDnsList(dnsipgroup)) {
        return refusal(dnsipgroup);
    }
    state_.dnsState = kClientServersInEffect;
    return {};
}

platform::DnsWrite DnsConfigurator::setvpndns(const std::string& dnsipgroup,
                                              const std::string& tunnelAddress) {
    if (dnsipgroup.empty()) return {};
    platform::DnsWrite written;
    if (!tunnelAddress.empty()) {
        std::vector<std::string> lines;
        routes_.ListAdapters(lines);
        // Starts at 2 because the adapter's name sits two lines above the line holding the tunnel
        // address; the match ignores blanks and letter case.
        for (std::size_t i = 2; i < lines.size(); ++i) {
            if (!containsIgnoringCase(StripSpaces(firstField(lines[i])), tunnelAddress)) continue;
            std::string adapterName = firstField(lines[i - 2]);
            written = writeList(adapterName, dnsipgroup);
            if (written.ok())
                tunnelAdapterWritten_ = dnsipgroup == kClearDnsMarker ? "" : adapterName;
            break;
        }
    }
    // When no tunnel address is given or no adapter matches, written keeps its default, the same
    // value the other paths return for success, so the state still switches.
    if (!written.ok()) return written;
    state_.dnsState = kClientServersInEffect;
    return {};
}

platform::DnsWrite DnsConfigurator::ApplyChosenDns(const std::string& dnsServers,
                                                   const std::string& tunnelAddress) {
    // A failed local write returns before the tunnel adapter is touched.
    if (state_.dnsState != kOwnServersInEffect || dnsServers.empty()) return {};
    platform::DnsWrite written = setlocaldns(dnsServers);
    if (!written.ok()) return written;
    return setvpndns(dnsServers, tunnelAddress);
}

// Only a list saved from the static setting is written back; a DHCP-saved list, nothing saved, or
// a refused static list writes the clear marker instead.
platform::DnsWrite DnsConfigurator::restoreOwnList() {
    if (state_.savedLocalDnsKind == kSavedFromStaticList) {
        platform::DnsWrite written = setlocaldns(state_.savedLocalDns);
        // A saved list that cannot be written back (for example one holding an IPv6
        // server) must not keep the client's servers in place: give the adapter its own.
        if (written.status != platform::DnsWriteStatus::Refused) return written;
    }
    return setlocaldns(kClearDnsMarker);
}

platform::DnsWrite DnsConfigurator::RestoreLocalDns() {
    if (state_.dnsState != kClientServersInEffect) return {};
    // Where one resolver configuration serves every adapter, servers left on the tunnel
    // adapter would outlive the tunnel: give that adapter its own servers back as well.
    if (!tunnelAdapterWritten_.empty() && tunnelAdapterWritten_ != state_.localAdapterName) {
        // If clearing fails, the name is kept so the next restore tries again.
        if (dns_.writeServers(tunnelAdapterWritten_, {}).ok()) tunnelAdapterWritten_.clear();
    }
    platform::DnsWrite written = restoreOwnList();
    // On failure the state stays on the client's servers, so a later restore can retry.
    if (written.ok()) state_.dnsState = kOwnServersInEffect;
    return written;
}

// Unlike RestoreLocalDns, this leaves the tunnel adapter alone and does nothing when no list was
// saved.
platform::DnsWrite DnsConfigurator::keepOwnServers() {
    if (state_.dnsState != kClientServersInEffect) return {};
    if (state_.savedLocalDnsKind == kSavedFromStaticList ||
        state_.savedLocalDnsKind == kSavedFromDhcpList)
        return restoreOwnList();
    return {};
}

}  // namespace norvak::netconfig
