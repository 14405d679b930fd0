/*
 * Checks whether this machine can dial through pppd and gets it ready. prepareDialStack looks up
 * pppd plus pptp or xl2tpd, makes sure each module from modulesFor is present (loading missing
 * ones with modprobe), then checks the PPP device, and gathers every gap into one DialStackCheck
 * with a single readable problem text. A module counts as present when the kernel shows it as
 * loaded or lists it as built in. The constructor finds the built-in list from the running
 * kernel's release when none is given, and forMachine lets the environment move pppd, the module
 * folder and the device.
 */
#include "platform/linux/linux_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/environment.h"
#include "platform/linux/pppd_outcome.h"
#include "platform/linux/process_tree.h"
#include "platform/linux/program_runner.h"

extern char** environ;

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

// Runs modprobe for one module (argument vector, no shell); true when it exited 0.
bool runModprobe(const std::string& modprobe, const std::string& module) {
    // -q keeps modprobe quiet about modules it cannot find; the argument vector goes straight to
    // the program, so a module name is never read by a shell.
    std::vector<char*> argv{const_cast<char*>(modprobe.c_str()), const_cast<char*>("-q"),
                            const_cast<char*>(module.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both outputs go to /dev/null, so modprobe's messages never mix with this program's own
    // output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    defaultSignalAttributes(attributes);
    // posix_spawn, not posix_spawnp, so `modprobe` must already be a path (prepareDialStack passes
    // what findProgram found); the child gets this process's environment.
    int spawned = posix_spawn(&pid, modprobe.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // Waiting is retried when a signal interrupts it, so the status read is that of the finished
    // modprobe.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Example: {"pppd", "pptp"} gives "pppd, pptp"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

LinuxServicesSettings LinuxServicesSettings::forMachine() {
    LinuxServicesSettings settings;
    // Each variable counts only when set to a non-empty value; otherwise the struct's default
    // stays.
    if (std::string pppd = environmentValue("NORVAK_PPPD"); !pppd.empty()) settings.pppd = pppd;
    if (std::string modules = environmentValue("NORVAK_PPP_MODULES"); !modules.empty())
        settings.moduleFolder = modules;
    if (std::string device = environmentValue("NORVAK_PPP_DEVICE"); !device.empty())
        settings.pppDevice = device;
    return settings;
}

LinuxServices::LinuxServices(LinuxServicesSettings settings) : settings_(std::move(settings)) {
    // Without a given list, the running kernel's /lib/modules/<release>/modules.builtin is used;
    // if uname fails it stays empty and only loaded modules are found.
    if (settings_.builtinList.empty()) {
        utsname system{};
        if (::uname(&system) == 0)
            settings_.builtinList = fs::path("/lib/modules") / system.release / "modules.builtin";
    }
}

std::vector<std::string> LinuxServices::modulesFor(int vpnStrategy) {
    // Strategy 3 needs l2tp_ppp; every other value gets the PPTP set.
    if (vpnStrategy == 3) return {"ppp_generic", "l2tp_ppp"};
    return {"ppp_generic", "ppp_async", "ppp_mppe"};
}

bool LinuxServices::moduleLoaded(const std::string& module) const {
    std::error_code error;
    // A folder named after the module means it is loaded; otherwise a line of modules.builtin
    // whose file stem matches counts, e.g. kernel/drivers/net/ppp/ppp_generic.ko for ppp_generic.
    // An unreadable list means not built in.
    if (fs::is_directory(settings_.moduleFolder / module, error)) return true;
    std::ifstream builtin(settings_.builtinList);
    std::string line;
    while (std::getline(builtin, line))
        if (fs::path(line).stem() == module) return true;
    return false;
}

DialStackCheck LinuxServices::prepareDialStack(int vpnStrategy) {
    std::vector<std::string> missingPrograms;
    // pppd is always needed, with xl2tpd for strategy 3 and pptp otherwise; a program findProgram
    // cannot find is reported by its configured name.
    for (const std::string* program :
         {&settings_.pppd, vpnStrategy == 3 ? &settings_.xl2tpd : &settings_.pptp})
        if (findProgram(*program).empty()) missingPrograms.push_back(*program);

    const std::string modprobe = findProgram(settings_.modprobe);
    std::vector<std::string> missingModules;
    for (const std::string& module : modulesFor(vpnStrategy)) {
        if (moduleLoaded(module)) continue;
        // After modprobe exits 0 the module is checked again, so a load that left it absent still
        // counts as missing.
        if (!modprobe.empty() && runModprobe(modprobe, module) && moduleLoaded(module)) continue;
        missingModules.push_back(module);
    }
    std::error_code error;
    const bool device = fs::exists(settings_.pppDevice, error);

    DialStackCheck check;
    std::string& problem = check.problem;
    if (!missingPrograms.empty()) {
        // Example: strategy 2 with pptp missing and the kernel complete gives "not installed: pptp
        // (packages ppp, pptp-linux)".
        check.packages = std::string("ppp, ") + (vpnStrategy == 3 ? "xl2tpd" : "pptp-linux");
        problem =
            "not installed: " + joined(missingPrograms) + " (packages " + check.packages + ")";
    }
    if (!missingModules.empty()) {
        check.modprobeMissing = modprobe.empty();
        if (!problem.empty()) problem += "; ";
        problem += "the kernel lacks " + joined(missingModules) +
                   (modprobe.empty() ? " and modprobe is not installed"
                                     : " and modprobe could not load it");
    } else if (!device) {
        check.missingDevice = settings_.pppDevice.string();
        if (!problem.empty()) problem += "; ";
        problem += "the kernel's PPP device " + settings_.pppDevice.string() + " is missing";
    }
    // An empty problem returns a default-constructed check; otherwise the code and both lists of
    // what is missing go with the text.
    if (problem.empty()) return {};
    check.code = pppd_error::kDeviceUnavailable;
    check.missingPrograms = std::move(missingPrograms);
    check.missingModules = std::move(missingModules);
    return check;
}

}  // namespace norvak::platform
