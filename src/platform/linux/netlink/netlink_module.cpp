// The netlink module: LinuxRouteTable with libnl, built as libnorvak_netlink.so and loaded
// with the first route call (ModuleRouteTable), so that libnl is not loaded at every start.
#include "platform/linux/netlink/route_table_linux.h"

using norvak::platform::LinuxRouteTable;
using norvak::platform::RouteTable;

// `firstDnsServer` (may be null) is copied.
extern "C" __attribute__((visibility("default"))) RouteTable* norvak_make_route_table(
    const LinuxRouteTable::FirstDnsServer* firstDnsServer) {
    return new LinuxRouteTable(firstDnsServer ? *firstDnsServer
                                              : LinuxRouteTable::FirstDnsServer());
}
