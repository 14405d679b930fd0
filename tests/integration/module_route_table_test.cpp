// The routing tables from the netlink module, loaded with the first call.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/module_route_table.h"

namespace norvak::test {
namespace {

TEST(ModuleRouteTable, LoadsTheModuleWithTheFirstCallAndReadsTheTables) {
    platform::ModuleRouteTable table;
    const platform::RouteRead routes = table.readRoutes();
    EXPECT_TRUE(routes.ok()) << routes.errorText;
    EXPECT_TRUE(table.readAdapters().ok());
}

// Without its module every call fails with a message, and nothing is changed or read.
TEST(ModuleRouteTable, WithoutTheModuleEveryCallFails) {
    platform::ModuleRouteTable table({}, "norvak_no_such_module");
    platform::RouteRow row;
    const std::vector<int> errors = {table.readRoutes().error, table.readNeighbours().error,
                                     table.readAdapters().error, table.createRoute(row).error,
                                     table.deleteRoute(row).error};
    for (int error : errors) EXPECT_EQ(error, ELIBACC);
    EXPECT_NE(table.readRoutes().errorText.find("libnorvak_no_such_module.so"), std::string::npos);
}

}  // namespace
}  // namespace norvak::test
