#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services.h"

namespace norvak::platform {

// Where the kernel and the programs of the dial-up stack are looked for.
struct LinuxServicesSettings {
    std::string modprobe = "modprobe";
    std::filesystem::path moduleFolder = "/sys/module";  // one folder per loaded module
    std::filesystem::path builtinList;  // modules.builtin of the running kernel; empty: found
    std::filesystem::path pppDevice = "/dev/ppp";
    std::string pppd = "pppd";
    std::string pptp = "pptp";
    std::string xl2tpd = "xl2tpd";

    // The defaults, with pppd taken from NORVAK_PPPD as the dial-up takes it, and the
    // kernel's places from NORVAK_PPP_MODULES (the folder of loaded modules) and
    // NORVAK_PPP_DEVICE when set: a test machine without PPP in its kernel runs the
    // dial-up stack against a stand-in pppd this way.
    static LinuxServicesSettings forMachine();
};

// The services behind dialling on Linux. There is no service host process to restart:
// making the dial services ready means loading the kernel's PPP modules (ppp_generic,
// ppp_async, ppp_mppe; l2tp_ppp for L2TP) with modprobe when they are missing, and finding
// pppd with pptp or xl2tpd.
class LinuxServices : public Services {
  public:
    explicit LinuxServices(LinuxServicesSettings settings = {});

    std::optional<ProcessId> findDialServiceHost() override { return std::nullopt; }
    bool terminateProcess(ProcessId) override { return false; }
    bool startService(const std::string&) override { return false; }
    DialStackCheck prepareDialStack(int vpnStrategy) override;

    // The kernel modules a strategy needs, in loading order.
    static std::vector<std::string> modulesFor(int vpnStrategy);

  private:
    bool moduleLoaded(const std::string& module) const;

    LinuxServicesSettings settings_;
};

}  // namespace norvak::platform
