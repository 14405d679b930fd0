#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvak::platform {

using ProcessId = std::uint32_t;

// Whether the computer can dial a tunnel now. code 0: ready; otherwise the dial error
// code that a dial would end with, and `problem` names what is missing (in English, for
// logs). The fields after it say the same for a message in the user's language; they are
// empty when the check itself could not be made (an unreachable helper).
struct DialStackCheck {
    std::uint32_t code = 0;
    std::string problem;
    std::vector<std::string> missingPrograms;
    std::string packages;  // the packages that hold them, "ppp, pptp-linux"
    std::vector<std::string> missingModules;
    bool modprobeMissing = false;  // no modprobe to load the missing modules
    std::string missingDevice;     // the kernel's PPP device, when it is missing

    static DialStackCheck failed(std::uint32_t code, std::string problem) {
        DialStackCheck check;
        check.code = code;
        check.problem = std::move(problem);
        return check;
    }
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
