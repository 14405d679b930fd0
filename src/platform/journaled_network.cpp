#include "platform/journaled_network.h"

#include <net/if.h>
#include <cerrno>

namespace norvak::platform {
namespace {

constexpr int kJournalFailed = EIO;

// The entry of a route change; nullopt when the interface index names no interface (the
// system refuses such a route anyway).
std::optional<JournalEntry> routeEntry(JournalEntry::Kind kind, const RouteRow& row) {
    JournalEntry entry;
    entry.kind = kind;
    entry.route = row;
    if (row.interfaceIndex != 0) {
        char name[IF_NAMESIZE] = {};
        if (!::if_indextoname(row.interfaceIndex, name)) return std::nullopt;
        entry.interfaceName = name;
    }
    return entry;
}

bool present(RouteTable& table, const RouteRow& row) {
    for (const auto& r : table.readRoutes().rows)
        if (r.destination == row.destination && r.mask == row.mask && r.nextHop == row.nextHop &&
            r.interfaceIndex == row.interfaceIndex && r.metric[0] == row.metric[0])
            return true;
    return false;
}

RouteChange journalFailure(const std::string& error) {
    return {kJournalFailed, "network journal not written: " + error};
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

}  // namespace

RouteChange JournaledRouteTable::createRoute(const RouteRow& row) {
    auto added = routeEntry(JournalEntry::Kind::RouteAdded, row);
    if (!added) return inner_->createRoute(row);
    JournalEntry removed = *added;
    removed.kind = JournalEntry::Kind::RouteRemoved;
    if (journal_.contains(removed)) {  // a removed route put back
        RouteChange change = inner_->createRoute(row);
        if (change.ok() || present(*inner_, row)) journal_.forget(removed);
        return change;
    }
    // An identical route that is already there is refused by the system; journaling it
    // would make a later recovery delete a route that is not ours.
    if (present(*inner_, row)) return inner_->createRoute(row);
    std::string error;
    if (!journal_.record(*added, &error)) return journalFailure(error);
    RouteChange change = inner_->createRoute(row);
    if (!change.ok()) journal_.forget(*added);
    return change;
}

namespace {
// Whether the table shows the route (destination, mask, next hop, interface); a table
// that cannot be read counts as showing it.
bool routePresent(RouteTable& table, const RouteRow& row) {
    RouteRead read = table.readRoutes();
    if (!read.ok()) return true;
    for (const RouteRow& present : read.rows)
        if (present.destination == row.destination && present.mask == row.mask &&
            present.nextHop == row.nextHop && present.interfaceIndex == row.interfaceIndex)
            return true;
    return false;
}
}  // namespace

RouteChange JournaledRouteTable::deleteRoute(const RouteRow& row) {
    auto added = routeEntry(JournalEntry::Kind::RouteAdded, row);
    if (!added) return inner_->deleteRoute(row);
    if (journal_.contains(*added)) {  // a route of ours taken away again
        RouteChange change = inner_->deleteRoute(row);
        // One the system took away itself (its gateway went with the uplink's address)
        // leaves nothing to undo either.
        if (change.ok() || !routePresent(*inner_, row)) journal_.forget(*added);
        return change;
    }
    JournalEntry removed = *added;
    removed.kind = JournalEntry::Kind::RouteRemoved;
    std::string error;
    if (!journal_.record(removed, &error)) return journalFailure(error);
    RouteChange change = inner_->deleteRoute(row);
    if (!change.ok()) journal_.forget(removed);
    return change;
}

namespace {
JournalEntry ipv6BlockEntry(std::uint32_t metric) {
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::Ipv6Blocked;
    entry.route.metric[0] = metric;
    return entry;
}
}  // namespace

RouteChange JournaledRouteTable::blockIpv6(std::uint32_t metric) {
    const JournalEntry entry = ipv6BlockEntry(metric);
    std::string error;
    if (!journal_.record(entry, &error)) return journalFailure(error);
    RouteChange change = inner_->blockIpv6(metric);
    if (!change.ok()) journal_.forget(entry);
    return change;
}

RouteChange JournaledRouteTable::unblockIpv6(std::uint32_t metric) {
    const JournalEntry entry = ipv6BlockEntry(metric);
    RouteChange change = inner_->unblockIpv6(metric);
    if (change.ok()) journal_.forget(entry);
    return change;
}

void JournaledRouteTable::forgetRoutesOf(const std::string& interfaceName) {
    for (const JournalEntry& entry : journal_.entries())
        if (entry.kind == JournalEntry::Kind::RouteAdded && entry.interfaceName == interfaceName)
            journal_.forget(entry);
}

DnsWrite JournaledDnsConfig::writeServers(const std::string& adapterName,
                                          const std::vector<std::string>& servers) {
    if (auto entry = journal_.dnsEntry(adapterName)) {
        DnsWrite written = inner_->writeServers(adapterName, servers);
        if (written.ok() && (servers.empty() || servers == commaList(entry->ownServers)))
            journal_.forget(*entry);
        return written;
    }
    if (servers.empty()) return inner_->writeServers(adapterName, servers);
    // Names the system would refuse cannot be journaled either: let it refuse them.
    for (unsigned char c : adapterName)
        if (c <= ' ' || c == 0x7F) return inner_->writeServers(adapterName, servers);
    if (adapterName.empty()) return inner_->writeServers(adapterName, servers);

    JournalEntry entry;
    entry.kind = JournalEntry::Kind::DnsWritten;
    entry.interfaceName = adapterName;
    if (auto own = inner_->readServers(adapterName)) entry.ownServers = own->nameServer;
    for (unsigned char c : entry.ownServers)
        if (c <= ' ') entry.ownServers.clear();
    std::string error;
    if (!journal_.record(entry, &error))
        return {DnsWriteStatus::Failed, "network journal not written: " + error};
    DnsWrite written = inner_->writeServers(adapterName, servers);
    if (!written.ok()) journal_.forget(entry);
    return written;
}

}  // namespace norvak::platform
