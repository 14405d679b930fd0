#pragma once

#include <optional>
#include <string>

namespace norvak::platform {

// The system resolver, IPv4 only.
class HostResolver {
  public:
    virtual ~HostResolver() = default;
    // The first IPv4 address of a host name or dotted address, as dotted text; nullopt
    // when it does not resolve.
    virtual std::optional<std::string> resolveIpv4(const std::string& name) = 0;
};

}  // namespace norvak::platform
