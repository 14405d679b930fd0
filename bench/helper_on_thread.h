#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "fixed_route_table.h"
#include "helper/helper_server.h"
#include "helper/helper_service.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_services.h"

namespace norvak::bench {

// norvak-helper on a thread of the benchmark, over a fixed in-memory table of `routes` rows,
// serving root on a socket named after `name` and this process: only the transport and the
// helper's own checks are measured.
struct HelperOnThread {
    HelperOnThread(const std::string& name, int routes)
        : table(routes),
          service({table, dns, dialUp, services, registry}),
          authorizer({helper::PeerAuthorizer::Mode::GroupOnly, "root", "pkcheck", "none"}),
          server(service, authorizer) {
        socket = (std::filesystem::temp_directory_path() /
                  ("norvak-bench-" + name + "-" + std::to_string(::getpid()) + ".sock"))
                     .string();
        std::string error;
        if (server.listenOn(socket, error)) thread = std::thread([this] { server.run(); });
    }
    ~HelperOnThread() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    HelperOnThread(const HelperOnThread&) = delete;
    HelperOnThread& operator=(const HelperOnThread&) = delete;

    FixedRouteTable table;
    platform::MemoryDnsConfig dns;
    platform::SimClock clock;
    platform::SimDialUp dialUp{clock};
    platform::SimServices services;
    platform::MemoryRegistry registry;
    helper::HelperService service;
    helper::PeerAuthorizer authorizer;
    helper::HelperServer server;
    std::string socket;
    std::thread thread;
};

}  // namespace norvak::bench
