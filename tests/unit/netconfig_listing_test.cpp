// Listing formats and the address texts the lookups depend on.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "netconfig/address_text.h"
#include "netconfig/listings.h"

namespace norvak::netconfig {
namespace {

// Records a test failure for any literal that inet_pton rejects, so a typo in an expected address
// cannot go unnoticed.
std::uint32_t ip(const char* dotted) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

// Each octet is right-aligned in three characters and the octets are joined by dots, always giving
// 15 characters; StripSpaces drops the padding to recover the plain dotted form.
TEST(AddressTextTest, WritesEachOctetInThreeColumns) {
    EXPECT_EQ(AddressText(0), "  0.  0.  0.  0");
    EXPECT_EQ(AddressText(ip("10.77.0.1")), " 10. 77.  0.  1");
    EXPECT_EQ(AddressText(ip("255.255.255.255")), "255.255.255.255");
    EXPECT_EQ(StripSpaces(AddressText(ip("192.168.1.10"))), "192.168.1.10");
}

// A blank inside a field makes that field bad, so "1. 2.3.4" behaves like "1.x.3.4". A bad last
// field, or a last field holding extra text such as a second address, zeroes all four fields. For
// 300 the low 8 bits give 300 - 256 = 44.
TEST(ParseAddressTest, ReadsFieldsWithTheResetRule) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"192.168.1.1", "192.168.1.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"8.8.8", "0.0.0.0"},  // empty fourth field resets everything read
        {"", "0.0.0.0"},
        {"1.x.3.4", "0.0.3.4"},  // a bad field clears the fields before it only
        {"x.2.3.4", "0.2.3.4"},
        {"1.2.3.x", "0.0.0.0"},
        {"1.2.3.4.5", "0.0.0.0"},   // the fourth field is the rest of the text
        {"300.1.1.1", "44.1.1.1"},  // an octet keeps the low 8 bits
        {"192.168.1.1 192.168.1.2", "0.0.0.0"},
        {"1. 2.3.4", "0.0.3.4"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseAddress(c.text), ip(c.expected)) << c.text;
}

// Sets every column the listing shows, so the test controls each field; only the first metric slot
// is filled.
platform::RouteRow route(const char* destination, const char* mask, const char* nextHop,
                         std::uint32_t index, std::uint32_t type, std::uint32_t protocol,
                         std::uint32_t metric) {
    platform::RouteRow row;
    row.destination = ip(destination);
    row.mask = ip(mask);
    row.nextHop = ip(nextHop);
    row.interfaceIndex = index;
    row.type = type;
    row.protocol = protocol;
    row.metric[0] = metric;
    return row;
}

// Columns are three padded addresses, then the interface index as eight upper-case hex digits
// (0x1A gives 0000001A), then the right-aligned type and protocol names and a fixed 00000 column.
// The metric comes last and keeps at least two digits: 5 shows as 05, 0 as 00 and 100 as 100. Type
// 4 reads remote, type 3 direct, protocol 3 netmgmt and protocol 2 local.
TEST(ListingTest, RouteLinesHaveTheFixedColumns) {
    platform::RouteRead table;
    table.rows = {route("0.0.0.0", "0.0.0.0", "10.77.0.1", 2, 4, 3, 100),
                  route("10.77.0.0", "255.255.255.0", "0.0.0.0", 0x1A, 3, 2, 5),
                  route("10.9.9.9", "255.255.255.255", "0.0.0.0", 3, 9, 40, 0)};
    auto lines = routeLines(table);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "  0.  0.  0.  0|  0.  0.  0.  0| 10. 77.  0.  1|00000002| remote|   00000|    "
              "netmgmt|        100");
    EXPECT_EQ(lines[1],
              " 10. 77.  0.  0|255.255.255.  0|  0.  0.  0.  0|0000001A| direct|   00000|    "
              "  local|        05");
    // A type above 4 and a protocol above 18 show the name of 0.
    EXPECT_EQ(lines[2],
              " 10.  9.  9.  9|255.255.255.255|  0.  0.  0.  0|00000003|   none|   00000|    "
              "   none|        00");
    EXPECT_EQ(firstLineGateway(lines), "10.77.0.1");
}

// An unreadable route table lists only its error text, an empty route read gives no lines, and
// firstLineGateway of no lines is empty. The neighbour and adapter listings instead give one fixed
// line when empty.
TEST(ListingTest, UnreadableAndEmptyTables) {
    platform::RouteRead unreadable;
    unreadable.error = 5;
    unreadable.errorText = "Access is denied.";
    EXPECT_EQ(routeLines(unreadable), std::vector<std::string>{"Access is denied."});
    EXPECT_TRUE(routeLines(platform::RouteRead{}).empty());
    EXPECT_EQ(firstLineGateway({}), "");

    EXPECT_EQ(neighbourLines(platform::NeighbourRead{}),
              std::vector<std::string>{" ARP-cache empty."});
    EXPECT_EQ(adapterLines(platform::AdapterRead{}), std::vector<std::string>{"no entries."});
}

TEST(ListingTest, NeighbourLines) {
    platform::NeighbourRead table;
    // The index 0x1A prints in hex as 1A, the hardware bytes print upper-case with dashes, the
    // address is padded, and the last value 3 prints as dynamic.
    table.rows.push_back({0x1A, {0x52, 0x54, 0x00, 0xab, 0xcd, 0xef}, ip("10.77.0.1"), 3});
    // An empty hardware address prints as six zero bytes, and the last value 2 prints as invalid.
    table.rows.push_back({7, {}, ip("10.77.0.9"), 2});
    auto lines = neighbourLines(table);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "      1A | 52-54-00-AB-CD-EF |   10. 77.  0.  1|    dynamic");
    EXPECT_EQ(lines[1], "       7 | 00-00-00-00-00-00 |   10. 77.  0.  9|    invalid");
}

// Each adapter gives a name line, a detail line, an address line only when it has addresses, and a
// two-blank separator, so eth0 gives four lines and ppp0 three.
TEST(ListingTest, AdapterBlocks) {
    platform::AdapterRecord eth;
    eth.name = "eth0";
    eth.description = "veth";
    eth.friendlyName = "eth0";
    eth.index = 2;
    eth.type = 6;
    eth.hardwareAddress = {0x02, 0, 0, 0, 0, 0x01};
    eth.dhcpEnabled = true;
    eth.firstGateway = "10.77.0.1";
    eth.firstDnsServer = "10.77.0.53";
    eth.operStatus = 5;
    eth.addresses = {{"10.77.0.2", "255.255.255.0"}, {"10.77.1.2", "255.255.255.0"}};
    platform::AdapterRecord tun;
    tun.name = "ppp0";
    tun.index = 0x10;
    tun.type = 23;
    platform::AdapterRead table;
    table.rows = {eth, tun};

    auto lines = adapterLines(table);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "eth0|veth|eth0");
    // In the detail line, dhcpEnabled shows as 1 and the gateway and DNS columns are right-aligned
    // in 16 characters, with two empty 16-character columns between them. operStatus 5 shows as
    // operational and the default 0 as non operational.
    EXPECT_EQ(lines[1],
              "00000002|ether |02-00-00-00-00-01| 1|       10.77.0.1|                |           "
              "     |      10.77.0.53|operational                   ");
    EXPECT_EQ(lines[2], "2 IP Addresse(s): 10.77.0.2/255.255.255.0 | 10.77.1.2/255.255.255.0 | ");
    EXPECT_EQ(lines[3], "  ");
    EXPECT_EQ(lines[4], "ppp0||");
    // No addresses: no address line; empty values are blanks.
    EXPECT_EQ(lines[5],
              "00000010|ppp   |00-00-00-00-00-00| 0|                |                |           "
              "     |                |non operational               ");
    EXPECT_EQ(lines[6], "  ");
    // Fields count from 1 when split on '|', and padding is stripped, so field 5 is the gateway
    // column.
    EXPECT_EQ(listingField(lines[1], 5), "10.77.0.1");
}

// The lookup finds the first line whose address column, without padding, equals the text and reads
// its index as hex. zz12 is not hex, so that match gives kNoInterfaceIndex, as do the empty-cache
// line and an empty list.
TEST(ListingTest, NeighbourLookup) {
    const std::vector<std::string> lines = {
        "       3 | 52-54-00-AB-CD-EF |  10. 77.  0.  9|    dynamic",
        "      1A | 52-54-00-AB-CD-EF |  10. 77.  0.  1|    dynamic",
        "       4 | 52-54-00-AB-CD-EF |  10. 77.  0.  1|    dynamic",
        "    zz12 | 52-54-00-AB-CD-EF |  10. 88.  0.  1|    dynamic",
    };
    EXPECT_EQ(neighbourInterfaceIndex(lines, "10.77.0.1"), 0x1Au);  // the first match wins
    EXPECT_EQ(neighbourInterfaceIndex(lines, "10.77.0.2"), kNoInterfaceIndex);
    EXPECT_EQ(neighbourInterfaceIndex(lines, "10.88.0.1"), kNoInterfaceIndex);
    EXPECT_EQ(neighbourInterfaceIndex({" ARP-cache empty."}, "10.77.0.1"), kNoInterfaceIndex);
    EXPECT_EQ(neighbourInterfaceIndex({}, ""), kNoInterfaceIndex);
}

}  // namespace
}  // namespace norvak::netconfig
