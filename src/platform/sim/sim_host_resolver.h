#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/dns_config.h"
#include "platform/host_resolver.h"

namespace norvak::platform {

// Dotted addresses resolve to themselves, names through the map; nothing else resolves.
// Never asks the network.
class SimHostResolver : public HostResolver {
  public:
    std::optional<std::string> resolveIpv4(const std::string& name) override {
        if (isDottedIpv4(name)) return name;
        auto it = names.find(name);
        if (it == names.end()) return std::nullopt;
        return it->second;
    }

    std::map<std::string, std::string> names;
};

}  // namespace norvak::platform
