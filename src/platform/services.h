#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvak::platform {

using ProcessId = std::uint32_t;

// Whether the computer can dial a tunnel now. code 0: ready; otherwise the dial error
// code that a dial would end with, and `problem` names what is missing.
struct DialStackCheck {
    std::uint32_t code = 0;
    std::string problem;
};

// Control of the system services behind the dial-up stack: the shared host process of the
// dial-up service group, and service starts.
class Services {
  public:
    virtual ~Services() = default;
    // The process that hosts the dial-up service group; nullopt when none runs.
    virtual std::optional<ProcessId> findDialServiceHost() = 0;
    // Ends the process and with it every service it hosts; false when refused.
    virtual bool terminateProcess(ProcessId process) = 0;
    // Asks the service manager to start the named service; false when it refused (for
    // example because the service already runs).
    virtual bool startService(const std::string& name) = 0;
    // Makes the dial-up stack ready for the VPN strategy (2 PPTP, 3 L2TP) where it can
    // (loading what the kernel lacks) and says what is still missing.
    virtual DialStackCheck prepareDialStack(int vpnStrategy) = 0;
};

}  // namespace norvak::platform
