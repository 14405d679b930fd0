// The network journal's file: what it accepts, what it keeps aside, and that a journal it
// cannot read is never overwritten or deleted.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

#include "platform/network_journal.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_route_table.h"
#include "support/temp_dir.h"

namespace norvak::platform {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> keptAside(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
            found.push_back(entry.path());
    return found;
}

JournalEntry dnsEntry(const std::string& adapter, const std::string& own) {
    JournalEntry entry;
    entry.kind = JournalEntry::Kind::DnsWritten;
    entry.interfaceName = adapter;
    entry.ownServers = own;
    return entry;
}

// Route values are set on one entry and copied, so every route field the format carries, including
// the protocol and the preferred source, must survive one write and one read.
TEST(NetworkJournalTest, RoundTripsEveryKindOfEntry) {
    JournalEntry added;
    added.route.destination = 0x0800C80A;  // 10.200.0.8
    added.route.mask = 0xFFFFFFFF;
    added.route.nextHop = 0x01004D0A;  // 10.77.0.1
    added.route.metric[0] = 100;
    added.route.systemProtocol = 16;           // dhcp
    added.route.preferredSource = 0x02004D0A;  // 10.77.0.2
    added.interfaceName = "eth0";
    // The copy keeps the route fields but zeroes destination and mask and clears the interface
    // name, so an empty interface name also goes through the format.
    JournalEntry removed = added;
    removed.kind = JournalEntry::Kind::RouteRemoved;
    removed.route.destination = removed.route.mask = 0;
    removed.interfaceName = "";
    JournalEntry ipv6;
    ipv6.kind = JournalEntry::Kind::Ipv6Blocked;
    ipv6.route.metric[0] = kLinkIpv6BlockMetric;
    // Two DNS entries are included, one with a server list containing a comma and one with no
    // servers at all.
    const std::vector<JournalEntry> entries{added, removed, dnsEntry("eth0", "10.0.0.53,10.0.0.54"),
                                            dnsEntry("ppp0", ""), ipv6};
    std::string reason;
    // parseJournal fills reason only when it fails, and the ASSERT prints it; the whole vector is
    // compared first, then a few fields are checked one by one.
    auto parsed = parseJournal(formatJournal(entries), reason);
    ASSERT_TRUE(parsed) << reason;
    ASSERT_EQ(*parsed, entries);
    EXPECT_EQ((*parsed)[0].route.systemProtocol, 16u);
    EXPECT_EQ((*parsed)[0].route.preferredSource, 0x02004D0Au);
    EXPECT_EQ((*parsed)[2].ownServers, "10.0.0.53,10.0.0.54");
}

TEST(NetworkJournalTest, UnreadableJournalIsKeptAsideAndTheStartGoesOn) {
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    // This text has a version line and one entry but no end line, so on its own it reads as cut
    // short.
    const std::string good = "norvak network journal 1\ndns eth0 -\n";
    // Each case names a fragment that recovery's reason must contain: "text after the end" is also
    // reported as incomplete, and "not a journal" uses the length constructor so its leading NUL
    // byte stays in the content.
    const Case cases[] = {
        {"newer version", "norvak network journal 3\nsomething new\nend\n", "newer version"},
        {"cut short", good, "incomplete"},
        {"damaged entry",
         good + "route-added 10.0.0.x 255.255.255.255 0.0.0.0 eth0 0 4 0.0.0.0\nend\n",
         "damaged entry"},
        {"not a journal", std::string("\0\x01garbage", 9), "not a network journal"},
        {"text after the end", good + "end\nmore\n", "incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.file("network.journal");
        std::ofstream(file, std::ios::binary) << c.content;
        MemoryRouteTable routes;
        MemoryDnsConfig dns;
        // The adapter has a value here so that any restoring write recovery might make would show
        // up in dns.writes().
        dns.setAdapter("eth0", {"10.0.0.53", ""});

        NetworkJournal journal(file);
        NetworkRecovery recovery = journal.recover(routes, dns);
        EXPECT_EQ(recovery.status, NetworkRecovery::Status::KeptAside);
        EXPECT_NE(recovery.reason.find(c.reason), std::string::npos) << recovery.reason;
        EXPECT_NE(recovery.logLine().find("may need a look"), std::string::npos);
        // The unreadable file is not left at the journal path: it is moved aside, not copied.
        EXPECT_FALSE(fs::exists(file));
        // keptAside finds exactly one file with ".unreadable-" in its name, and it is the path
        // recovery reported.
        ASSERT_EQ(keptAside(dir.path()), std::vector<fs::path>{recovery.keptAside});
        EXPECT_EQ(slurp(recovery.keptAside), c.content);
        EXPECT_TRUE(dns.writes().empty());  // nothing undone on a guess
        EXPECT_EQ(routes.changeCount(), 0);

        // The run goes on journaling in a fresh file.
        ASSERT_TRUE(journal.record(dnsEntry("eth0", "")));
        // After a keep-aside, record starts a new journal holding only the new entry, and the
        // kept-aside copy stays byte for byte as it was.
        EXPECT_EQ(journal.entries().size(), 1u);
        EXPECT_EQ(slurp(recovery.keptAside), c.content);
    }
}

TEST(NetworkJournalTest, RecordingNeverOverwritesAJournalItCannotRead) {
    test::TempDir dir;
    const fs::path file = dir.file("network.journal");
    // The journal has no end line and stops in the middle of an entry, so it cannot be read.
    std::ofstream(file) << "norvak network journal 1\nroute-added";
    NetworkJournal journal(file);  // no recovery ran: the record must not lose the file
    ASSERT_TRUE(journal.record(dnsEntry("eth0", "")));
    // With no recovery run first, record still moves the unreadable journal aside under the
    // ".unreadable-" naming rather than writing over it.
    auto aside = keptAside(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), "norvak network journal 1\nroute-added");
}

// A crashed run's link: its interface went, and its routes with it; its IPv6 block stayed.
TEST(NetworkJournalTest, RecoveryLiftsIpv6BlocksAndCountsRoutesOfAGoneLinkAsUndone) {
    test::TempDir dir;
    const fs::path file = dir.file("network.journal");
    // Version 2 journal: a route on an interface the memory table does not have, and an IPv6
    // block.
    std::ofstream(file) << "norvak network journal 2\n"
                           "route-added 0.0.0.0 128.0.0.0 0.0.0.0 nvkgone00 0 4 0.0.0.0\n"
                           "ipv6-blocked 1001\n"
                           "end\n";
    MemoryRouteTable routes;
    ASSERT_TRUE(routes.blockIpv6(kLinkIpv6BlockMetric).ok());
    ASSERT_TRUE(routes.blockIpv6(kLocalBlockIpv6Metric).ok());  // another owner's
    MemoryDnsConfig dns;
    NetworkRecovery recovery = NetworkJournal(file).recover(routes, dns);
    EXPECT_EQ(recovery.status, NetworkRecovery::Status::Undone);
    // Both journaled changes count as undone: the route whose interface is gone and the lifted
    // block.
    EXPECT_EQ(recovery.undone, 2);
    EXPECT_TRUE(recovery.skipped.empty()) << recovery.logLine();
    // Only the block at kLocalBlockIpv6Metric, which the journal never listed, is left.
    EXPECT_EQ(routes.ipv6Blocks(), std::set<std::uint32_t>{kLocalBlockIpv6Metric});
    EXPECT_FALSE(fs::exists(file));
}

TEST(NetworkJournalTest, EmptyJournalLeavesNoFileAndForgetTakesOneEntry) {
    test::TempDir dir;
    // The journal sits in a folder that does not exist yet, so the first record must create it.
    const fs::path file = dir.file("sub") / "network.journal";
    NetworkJournal journal(file);
    ASSERT_TRUE(journal.record(dnsEntry("eth0", "")));
    ASSERT_TRUE(journal.record(dnsEntry("eth0", "")));
    EXPECT_TRUE(fs::exists(file));
    // Two identical entries were recorded, and forget removes only one of them; the file is
    // rewritten with the other.
    EXPECT_TRUE(journal.forget(dnsEntry("eth0", "")));
    std::string reason;
    EXPECT_EQ(parseJournal(slurp(file), reason)->size(), 1u);
    EXPECT_TRUE(journal.forget(dnsEntry("eth0", "")));
    // Once no matching entry is left, forget returns false, and the now empty journal has been
    // deleted, not left as an empty file.
    EXPECT_FALSE(journal.forget(dnsEntry("eth0", "")));
    EXPECT_FALSE(fs::exists(file));
    MemoryRouteTable routes;
    MemoryDnsConfig dns;
    // Recovering from a journal file that does not exist reports Nothing.
    EXPECT_EQ(NetworkJournal(file).recover(routes, dns).status, NetworkRecovery::Status::Nothing);
}

}  // namespace
}  // namespace norvak::platform
