/*
 * Passes each RouteTable call to a table made by the netlink module's factory, which table()
 * resolves once through moduleSymbol from lib<module>.so. The factory gets a pointer to
 * firstDnsServer_, which the module copies. When the module or its symbol is missing, table()
 * stays null for good, and every call returns an ELIBACC result from missing() without touching
 * netlink.
 */
#include "platform/linux/module_route_table.h"

#include <cerrno>

#include "platform/modules.h"

namespace norvak::platform {

namespace {

// Serves both the table reads and RouteChange, since each has error and errorText; for example,
// module norvak_netlink gives a text naming libnorvak_netlink.so.
template <typename Read>
Read missing(const std::string& module) {
    Read read;
    read.error = ELIBACC;
    read.errorText = "the netlink module (lib" + module + ".so) cannot be loaded";
    return read;
}

}  // namespace

ModuleRouteTable::~ModuleRouteTable() = default;

RouteTable* ModuleRouteTable::table() {
    std::call_once(loaded_, [this] {
        using Factory = RouteTable* (*)(const FirstDnsServer*);
        const auto make =
            reinterpret_cast<Factory>(moduleSymbol(module_.c_str(), "norvak_make_route_table"));
        if (make) table_.reset(make(&firstDnsServer_));
    });
    return table_.get();
}

RouteRead ModuleRouteTable::readRoutes() {
    RouteTable* inner = table();
    return inner ? inner->readRoutes() : missing<RouteRead>(module_);
}

NeighbourRead ModuleRouteTable::readNeighbours() {
    RouteTable* inner = table();
    return inner ? inner->readNeighbours() : missing<NeighbourRead>(module_);
}

AdapterRead ModuleRouteTable::readAdapters() {
    RouteTable* inner = table();
    return inner ? inner->readAdapters() : missing<AdapterRead>(module_);
}

RouteChange ModuleRouteTable::createRoute(const RouteRow& row) {
    RouteTable* inner = table();
    return inner ? inner->createRoute(row) : missing<RouteChange>(module_);
}

RouteChange ModuleRouteTable::deleteRoute(const RouteRow& row) {
    RouteTable* inner = table();
    return inner ? inner->deleteRoute(row) : missing<RouteChange>(module_);
}

RouteChange ModuleRouteTable::blockIpv6(std::uint32_t metric) {
    RouteTable* inner = table();
    return inner ? inner->blockIpv6(metric) : missing<RouteChange>(module_);
}

RouteChange ModuleRouteTable::unblockIpv6(std::uint32_t metric) {
    RouteTable* inner = table();
    return inner ? inner->unblockIpv6(metric) : missing<RouteChange>(module_);
}

}  // namespace norvak::platform
