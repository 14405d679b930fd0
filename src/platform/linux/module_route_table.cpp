#include "platform/linux/module_route_table.h"

#include <cerrno>

#include "platform/modules.h"

namespace norvak::platform {

namespace {

constexpr const char* kMissing = "the netlink module (libnorvak_netlink.so) cannot be loaded";

template <typename Read>
Read missing() {
    Read read;
    read.error = ELIBACC;
    read.errorText = kMissing;
    return read;
}

}  // namespace

ModuleRouteTable::~ModuleRouteTable() = default;

RouteTable* ModuleRouteTable::table() {
    std::call_once(loaded_, [this] {
        using Factory = RouteTable* (*)(const FirstDnsServer*);
        const auto make =
            reinterpret_cast<Factory>(moduleSymbol("norvak_netlink", "norvak_make_route_table"));
        if (make) table_.reset(make(&firstDnsServer_));
    });
    return table_.get();
}

RouteRead ModuleRouteTable::readRoutes() {
    RouteTable* inner = table();
    return inner ? inner->readRoutes() : missing<RouteRead>();
}

NeighbourRead ModuleRouteTable::readNeighbours() {
    RouteTable* inner = table();
    return inner ? inner->readNeighbours() : missing<NeighbourRead>();
}

AdapterRead ModuleRouteTable::readAdapters() {
    RouteTable* inner = table();
    return inner ? inner->readAdapters() : missing<AdapterRead>();
}

RouteChange ModuleRouteTable::createRoute(const RouteRow& row) {
    RouteTable* inner = table();
    return inner ? inner->createRoute(row) : missing<RouteChange>();
}

RouteChange ModuleRouteTable::deleteRoute(const RouteRow& row) {
    RouteTable* inner = table();
    return inner ? inner->deleteRoute(row) : missing<RouteChange>();
}

}  // namespace norvak::platform
