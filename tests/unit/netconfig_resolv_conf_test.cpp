// The resolv.conf backend of the Linux DNS port, on files in a temporary directory.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

#include "platform/linux/dns_config_linux.h"
#include "support/temp_dir.h"

namespace norvak::platform {
namespace {

// Reads a whole file into a string; the stream state is not checked.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the file with the content; the temporary stream is flushed and closed at the end of the
// statement.
void spit(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path) << content;
}

// Blanks around a server line are tolerated. A bare keyword, a scoped IPv6 entry and an octet
// above 255 are skipped, and a trailing "#..." is cut from the address. Replacement keeps the
// other lines in place, puts the new servers where the first nameserver line was, drops all other
// nameserver lines and ends with a newline; with no nameserver line the servers are appended.
TEST(ResolvConfTextTest, ServersAndReplacement) {
    const std::string odd =
        "# generated\nsearch example.test\n  nameserver 10.1.1.1  \nnameserver fe80::1%eth0\n"
        "nameserver\nnameserver 10.1.1.2#dns.test\noptions edns0\nnameserver 999.1.1.1";
    EXPECT_EQ(resolvConfServers(odd), (std::vector<std::string>{"10.1.1.1", "10.1.1.2"}));
    EXPECT_EQ(replaceResolvConfServers(odd, {"8.8.8.8", "8.8.4.4"}),
              "# generated\nsearch example.test\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n"
              "options edns0\n");
    EXPECT_EQ(replaceResolvConfServers("search a\n", {"8.8.8.8"}),
              "search a\nnameserver 8.8.8.8\n");
    EXPECT_TRUE(resolvConfServers("").empty());
}

class ResolvConfFixture : public ::testing::Test {
  protected:
    // Every call builds a new instance on the same paths, so a second call stands for a later
    // start reading what the first left in the state directory. All lease paths lie inside the
    // temporary directory, so no system lease file is read.
    LinuxDnsConfig config() {
        LinuxDnsConfig::Options options;
        options.backend = LinuxDnsConfig::Backend::ResolvConf;
        options.resolvConf = dir.file("resolv.conf");
        options.stateDirectory = dir.file("state");
        options.networkdLeases = dir.file("leases");
        options.networkManagerLeases = dir.file("nm");
        options.dhclientLeases = dir.file("dhcp");
        return LinuxDnsConfig(options);
    }
    test::TempDir dir;
};

TEST_F(ResolvConfFixture, WriteAndRestoreExactly) {
    const std::string original = "search lan\nnameserver 10.1.1.1\nnameserver fe80::1\n";
    spit(dir.file("resolv.conf"), original);
    auto dns = config();
    auto own = dns.readServers("eth0");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->nameServer, "10.1.1.1");
    EXPECT_EQ(own->dhcpNameServer, "");

    ASSERT_TRUE(dns.writeServers("eth0", {"8.8.8.8", "8.8.4.4"}).ok());
    EXPECT_EQ(slurp(dir.file("resolv.conf")),
              "search lan\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n");
    // A later start still finds the adapter's own list.
    EXPECT_EQ(config().readServers("eth0")->nameServer, "10.1.1.1");
    ASSERT_TRUE(dns.writeServers("ppp0", {"8.8.8.8", "8.8.4.4"}).ok());

    // Writing the own list back restores the file exactly, the IPv6 server included.
    ASSERT_TRUE(dns.writeServers("eth0", {"10.1.1.1"}).ok());
    // Writing eth0's own list back restores the saved file byte for byte and removes the saved
    // copy; an empty list afterwards leaves the file as it is.
    EXPECT_EQ(slurp(dir.file("resolv.conf")), original);
    EXPECT_FALSE(std::filesystem::exists(dir.file("state") / "resolv.conf.saved"));
    ASSERT_TRUE(dns.writeServers("eth0", {}).ok());
    EXPECT_EQ(slurp(dir.file("resolv.conf")), original);
}

// Servers with an embedded newline or a leading zero in an octet are refused, as are adapter names
// holding a path separator or starting with a dash. After all four refusals the file is unchanged.
TEST_F(ResolvConfFixture, RefusesMalformedServersAndNames) {
    spit(dir.file("resolv.conf"), "nameserver 10.1.1.1\n");
    auto dns = config();
    EXPECT_EQ(dns.writeServers("eth0", {"1.1.1.1\noptions x"}).status, DnsWriteStatus::Refused);
    EXPECT_EQ(dns.writeServers("eth0", {"01.1.1.1"}).status, DnsWriteStatus::Refused);
    EXPECT_EQ(dns.writeServers("../x", {"1.1.1.1"}).status, DnsWriteStatus::Refused);
    EXPECT_EQ(dns.writeServers("-eth0", {"1.1.1.1"}).status, DnsWriteStatus::Refused);
    EXPECT_EQ(slurp(dir.file("resolv.conf")), "nameserver 10.1.1.1\n");
}

// A missing resolv.conf reads as an empty own list. A path that exists but cannot be read as a
// file makes readServers return nothing and a write report Failed rather than Refused.
TEST_F(ResolvConfFixture, MissingOrUnreadableFile) {
    auto dns = config();
    auto own = dns.readServers("eth0");  // no resolv.conf at all: no servers
    ASSERT_TRUE(own);
    EXPECT_EQ(own->nameServer, "");
    std::filesystem::create_directory(dir.file("resolv.conf"));  // not a readable file
    EXPECT_FALSE(dns.readServers("eth0"));
    EXPECT_EQ(dns.writeServers("eth0", {"8.8.8.8"}).status, DnsWriteStatus::Failed);
}

// With a lease that lists resolv.conf's server, nameServer comes back empty and the servers appear
// only in dhcpNameServer. Of the two leases for eth0 the later one is used, and its comma list
// comes back blank-separated.
TEST_F(ResolvConfFixture, DhcpListFromLeaseFiles) {
    spit(dir.file("resolv.conf"), "nameserver 10.1.1.1\n");
    std::filesystem::create_directory(dir.file("dhcp"));
    spit(dir.file("dhcp") / "dhclient.eth0.leases",
         "lease {\n  interface \"eth0\";\n  option domain-name-servers 10.9.9.9;\n}\n"
         "lease {\n  interface \"eth0\";\n  option domain-name-servers 10.1.1.1,10.1.1.2;\n}\n");
    auto own = config().readServers("eth0");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->nameServer, "");
    EXPECT_EQ(own->dhcpNameServer, "10.1.1.1 10.1.1.2");
}

TEST_F(ResolvConfFixture, NextStartPutsBackWhatADeadRunLeft) {
    const std::string original = "nameserver 10.1.1.1\n";
    spit(dir.file("resolv.conf"), original);
    // The instance is dropped right after the write without any restore, leaving the changed file
    // and the saved state behind.
    ASSERT_TRUE(config().writeServers("eth0", {"8.8.8.8"}).ok());  // and the run dies here
    auto next = config();
    // A fresh instance restores the original file from what the previous one left.
    EXPECT_TRUE(next.recoverLeftovers().ok());
    EXPECT_EQ(slurp(dir.file("resolv.conf")), original);
    EXPECT_TRUE(next.recoverLeftovers().ok());  // nothing left to do
    EXPECT_EQ(slurp(dir.file("resolv.conf")), original);
}

// systemd-resolved does not run in the test environment: a stand-in `resolvectl` records
// the argument vectors it is given and answers the link query, which checks what the
// resolved backend asks for and restores.
TEST(ResolvedBackendTest, PassesServersAsArgumentsAndRestoresTheLinksList) {
    test::TempDir dir;
    const auto log = dir.file("calls.log");
    const auto program = dir.file("resolvectl");
    // The script appends each argument in brackets and then a newline to the log. Only for a
    // three-argument dns query does it print one link line, with a scoped IPv6 server between the
    // two IPv4 ones.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '"
                           << log.string() << "'\necho >> '" << log.string()
                           << "'\n[ \"$2\" = dns ] && [ $# -eq 3 ] && echo \"Link 1 ($3): 10.1.1.1 "
                              "fe80::1%lo 10.1.1.2\"\nexit 0\n";
    // Making the script executable for its owner lets the backend run it by path.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    LinuxDnsConfig::Options options;
    options.backend = LinuxDnsConfig::Backend::Resolved;
    options.resolvectl = program.string();
    options.stateDirectory = dir.file("state");
    options.networkdLeases = dir.file("none");
    options.networkManagerLeases = dir.file("none");
    options.dhclientLeases = dir.file("none");
    LinuxDnsConfig dns(options);

    auto own = dns.readServers("lo");
    ASSERT_TRUE(own);
    // The scoped IPv6 server is dropped and the IPv4 servers are joined with commas.
    EXPECT_EQ(own->nameServer, "10.1.1.1,10.1.1.2");
    ASSERT_TRUE(dns.writeServers("lo", {"8.8.8.8", "8.8.4.4"}).ok());
    EXPECT_EQ(dns.readServers("lo")->nameServer, "10.1.1.1,10.1.1.2");  // the saved own list
    // An empty list restores the saved servers, as the fourth log line shows. The refused entry
    // never reaches the program, so the log has no line for it.
    ASSERT_TRUE(dns.writeServers("lo", {}).ok());
    EXPECT_EQ(dns.writeServers("lo", {"8.8.8.8; rm"}).status, DnsWriteStatus::Refused);
    EXPECT_EQ(slurp(log),
              "[--][dns][lo]\n"
              "[--][dns][lo]\n"
              "[--][dns][lo][8.8.8.8][8.8.4.4]\n"
              "[--][dns][lo][10.1.1.1][10.1.1.2]\n");
    // Once the saved list has been written back, the state directory holds nothing.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("state")));
}

}  // namespace
}  // namespace norvak::platform
