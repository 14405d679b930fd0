// Route rows cross the helper's socket whole: a default route that the block removed is
// put back with the protocol and source address the system had for it.
#include <gtest/gtest.h>

#include "platform/remote/wire.h"

namespace norvak::platform::wire {
namespace {

RouteRow sampleRow() {
    RouteRow row;
    row.nextHop = 0x0100000A;
    row.interfaceIndex = 7;
    row.type = 4;
    row.protocol = 3;
    row.metric = {200, 1, 2, 3, 0};
    row.systemProtocol = 16;  // set by a DHCP client
    row.preferredSource = 0x0500000A;
    return row;
}

void expectSameRow(const RouteRow& a, const RouteRow& b) {
    EXPECT_EQ(a.nextHop, b.nextHop);
    EXPECT_EQ(a.interfaceIndex, b.interfaceIndex);
    EXPECT_EQ(a.metric[0], b.metric[0]);
    EXPECT_EQ(a.systemProtocol, b.systemProtocol);
    EXPECT_EQ(a.preferredSource, b.preferredSource);
}

TEST(HelperWire, PackedRowsKeepWhatARestoreNeeds) {
    const std::vector<RouteRow> rows = unpackRoutes(packRoutes({sampleRow(), sampleRow()}));
    ASSERT_EQ(rows.size(), 2u);
    expectSameRow(rows[1], sampleRow());
    EXPECT_EQ(rows[1].metric[3], 3u);
}

TEST(HelperWire, RouteRequestsKeepWhatARestoreNeeds) {
    expectSameRow(routeFromJson(routeToJson(sampleRow())), sampleRow());

    Json withoutSystemFields = routeToJson(sampleRow());
    withoutSystemFields.erase("systemProtocol");
    withoutSystemFields.erase("preferredSource");
    EXPECT_EQ(routeFromJson(withoutSystemFields).systemProtocol, 0u);

    Json outOfRange = routeToJson(sampleRow());
    outOfRange["systemProtocol"] = 256;
    EXPECT_THROW(routeFromJson(outOfRange), BadRequest);
}

}  // namespace
}  // namespace norvak::platform::wire
