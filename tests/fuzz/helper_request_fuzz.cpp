// The helper's request decoder: request lines of two sessions, as any local user could send
// them, against ports held in memory. Every line gets exactly one well-formed reply line
// (and the payload it announces), and nothing survives the sessions' end but the table the
// run began with.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "helper/helper_service.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_services.h"

namespace {

using namespace norvak;

void checkReply(const std::string& out) {
    const std::size_t end = out.find('\n');
    if (end == std::string::npos) __builtin_trap();
    nlohmann::json reply = nlohmann::json::parse(out.substr(0, end), nullptr, false);
    if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean()) __builtin_trap();
    std::size_t payload = 0;
    if (reply.contains("payloadBytes")) payload = reply["payloadBytes"].get<std::size_t>();
    if (out.size() != end + 1 + payload) __builtin_trap();
}

}  // namespace

// The helper's log lines would drown the fuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cerr.setstate(std::ios::failbit);
    return 0;
}

// Input: request lines; a line's first byte picks the session (even: first, odd: second).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::MemoryRouteTable routes;
    platform::RouteRow uplink;
    uplink.interfaceIndex = 1;
    uplink.nextHop = 0x0100000a;  // 10.0.0.1
    uplink.type = 4;
    uplink.metric[0] = 100;
    routes.addInterface(1);
    routes.addRoute(uplink);
    platform::MemoryDnsConfig dns;
    platform::SimClock clock;
    platform::SimDialUp dialUp(clock);
    platform::SimServices services;
    platform::MemoryRegistry registry;
    helper::HelperService service({routes, dns, dialUp, services, registry});
    auto first = service.openSession({1000, 1000, 1000, {}, false});
    auto second = service.openSession({1001, 1001, 1001, {}, false});

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        if (end > start) {
            const bool odd = static_cast<unsigned char>(input[start]) & 1;
            const std::string line = input.substr(start + 1, end - start - 1);
            checkReply(service.handleLine(odd ? *second : *first, line));
        }
        start = end + 1;
    }
    service.closeSession(*first);
    service.closeSession(*second);
    const auto left = routes.routes();
    if (left.size() != 1 || left[0].nextHop != uplink.nextHop || !routes.ipv6Blocks().empty())
        __builtin_trap();
    return 0;
}
