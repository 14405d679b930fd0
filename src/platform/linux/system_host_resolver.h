#pragma once

#include "platform/host_resolver.h"

namespace norvak::platform {

// getaddrinfo for IPv4 addresses.
class SystemHostResolver : public HostResolver {
  public:
    std::optional<std::string> resolveIpv4(const std::string& name) override;
};

}  // namespace norvak::platform
