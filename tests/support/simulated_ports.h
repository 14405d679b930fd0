#pragma once

// Every port the windows take from the program's bundle, simulated: nothing answers a
// ping, the network stays in memory, dials run on the simulated stack.
#include <memory>

#include "platform/platform.h"
#include "platform/random.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_host_resolver.h"
#include "platform/sim/sim_pinger.h"
#include "platform/sim/sim_services.h"

namespace norvak::test {

// Fills in the ports `ports` does not have yet.
inline void addSimulatedPorts(platform::Platform& ports) {
    if (!ports.pinger) ports.pinger = std::make_unique<platform::SimPinger>();
    if (!ports.routes) ports.routes = std::make_unique<platform::MemoryRouteTable>();
    if (!ports.dns) ports.dns = std::make_unique<platform::MemoryDnsConfig>();
    if (!ports.clock) ports.clock = std::make_unique<platform::SystemClock>();
    if (!ports.random) ports.random = std::make_unique<platform::TwisterRandom>();
    if (!ports.hostResolver) ports.hostResolver = std::make_unique<platform::SimHostResolver>();
    if (!ports.dialUp) ports.dialUp = std::make_unique<platform::SimDialUp>(*ports.clock);
    if (!ports.services) ports.services = std::make_unique<platform::SimServices>();
    if (!ports.browserData) ports.browserData = std::make_unique<platform::SimBrowserData>();
}

}  // namespace norvak::test
