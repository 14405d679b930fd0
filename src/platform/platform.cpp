#include "platform/platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/journaled_network.h"
#include "platform/linux/browser_data_linux.h"
#include "platform/linux/dns_config_linux.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/linux_dial_up.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/machine_facts_linux.h"
#include "platform/linux/module_http_client.h"
#include "platform/linux/netlink/route_table_linux.h"
#include "platform/linux/netlink/uplink_watcher_linux.h"
#include "platform/linux/pinger_linux.h"
#include "platform/linux/system_host_resolver.h"
#include "platform/linux/xdg_shell.h"
#include "platform/remote/remote_platform.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_hot_keys.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/sim_sleep_watcher.h"
#include "platform/sim/sim_uplink_watcher.h"

namespace norvak::platform {

namespace {

// The demo keeps its registry files apart from a real installation's.
std::filesystem::path demoDirectory() {
    std::filesystem::path dir = environmentValue("NORVAK_DEMO_DIR");
    if (!dir.empty()) return dir;
    std::filesystem::path config = environmentValue("XDG_CONFIG_HOME");
    if (config.empty()) config = std::filesystem::path(environmentValue("HOME")) / ".config";
    return config / "norvak-demo";
}

void addLinuxNetwork(Platform& platform) {
    const std::filesystem::path data = machineDataDirectory();
    LinuxDnsConfig::Options options;
    options.stateDirectory = data;
    auto dns = std::make_unique<LinuxDnsConfig>(options);
    LinuxDnsConfig* servers = dns.get();
    auto routes = std::make_unique<LinuxRouteTable>(
        [servers](const std::string& adapter) { return servers->firstServer(adapter); });
    LinuxRouteTable* table = routes.get();
    platform.networkJournal = std::make_unique<NetworkJournal>(data / "network.journal");
    NetworkJournal* journal = platform.networkJournal.get();
    platform.networkLockDirectory = data;
    // Undone through the ports themselves, which journal nothing; servers saved by a
    // version without the journal are put back as well.
    platform.recoverNetwork = [journal, table, servers] {
        NetworkRecovery recovery = journal->recover(*table, *servers);
        servers->recoverLeftovers();
        return recovery;
    };
    platform.routes = std::make_unique<JournaledRouteTable>(std::move(routes), *journal);
    platform.dns = std::make_unique<JournaledDnsConfig>(std::move(dns), *journal);
}

// The demo changes nothing on the computer: a made-up network in memory.
void addDemoNetwork(Platform& platform) {
    auto routes = std::make_unique<MemoryRouteTable>();
    fillDemoNetwork(*routes);
    auto dns = std::make_unique<MemoryDnsConfig>();
    fillDemoDns(*dns);
    platform.routes = std::move(routes);
    platform.dns = std::move(dns);
}

// The dial-up service's parameters key: its presence says the computer can dial mode two.
void addDialUpServiceKey(Registry& registry) {
    try {
        registry.openKey(RegistryRoot::LocalMachine,
                         "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters", true);
    } catch (...) {
        // without the key, mode two reports the system as unable to dial it
    }
}

void addConnectionPorts(Platform& platform, PlatformKind kind) {
    platform.clock = std::make_unique<SystemClock>();
    platform.random = std::make_unique<TwisterRandom>();
    platform.hostResolver = std::make_unique<SystemHostResolver>();
    if (kind == PlatformKind::Sim) {
        // The demo dials on the simulated stack; it changes nothing on the computer.
        platform.dialUp = SimDialUp::forDemo(*platform.clock);
        platform.services = std::make_unique<SimServices>();
        platform.browserData = std::make_unique<SimBrowserData>();
    } else if (kind == PlatformKind::Linux) {
        // The links' routes go into the same journaled table as the client's own.
        auto* journaled = dynamic_cast<JournaledRouteTable*>(platform.routes.get());
        LinkRouting routing{platform.routes.get(),
                            [journaled](const std::string& interface) {
                                if (journaled) journaled->forgetRoutesOf(interface);
                            },
                            platform.dns.get()};
        platform.dialUp =
            std::make_unique<LinuxDialUp>(LinuxDialUpSettings::forMachine(), std::move(routing));
        platform.services = std::make_unique<LinuxServices>(LinuxServicesSettings::forMachine());
    }  // through the helper: its remote ports
    addDialUpServiceKey(*platform.registry);
}

}  // namespace

std::filesystem::path machineDataDirectory() {
    return FileRegistry::pathsFromEnvironment().machine.parent_path();
}

PlatformKind platformKindFromEnvironment() {
    const std::string kind = environmentValue("NORVAK_PLATFORM");
    if (kind == "sim") return PlatformKind::Sim;
    return kind == "local" ? PlatformKind::Linux : PlatformKind::LinuxThroughHelper;
}

std::unique_ptr<Platform> makePlatform(PlatformKind kind) {
    auto platform = std::make_unique<Platform>();
    platform->http = std::make_unique<ModuleHttpClient>();
    platform->shell = std::make_unique<XdgShell>();
    platform->secretBox =
        std::make_unique<FileKeySecretBox>(FileKeySecretBox::keyFileFromEnvironment());
    platform->pinger = std::make_unique<LinuxPinger>();
    platform->machineFacts = std::make_unique<LinuxMachineFacts>();
    if (kind == PlatformKind::Sim) {
        platform->uplinkWatcher = std::make_unique<SimUplinkWatcher>();
        platform->sleepWatcher = std::make_unique<SimSleepWatcher>();
    } else {
        platform->uplinkWatcher = std::make_unique<LinuxUplinkWatcher>();
    }
    if (kind == PlatformKind::Sim) {
        std::filesystem::path dir = demoDirectory();
        platform->registry = std::make_unique<FileRegistry>(dir / "user.reg", dir / "machine.reg");
        addDemoNetwork(*platform);
    } else if (kind == PlatformKind::LinuxThroughHelper) {
        platform->registry = FileRegistry::fromEnvironment();
        remote::useHelperForNetwork(*platform);
    } else {
        platform->registry = FileRegistry::fromEnvironment();
        addLinuxNetwork(*platform);
    }
    addConnectionPorts(*platform, kind);
    if (kind == PlatformKind::LinuxThroughHelper) remote::useHelperForDialUp(*platform);
    if (kind == PlatformKind::Sim) {
        // The demo's key is never pressed: it says so, and `norvak --change-line` stands in.
        auto keys = std::make_unique<SimHotKeys>();
        keys->offered = false;
        platform->hotKeys = std::move(keys);
    } else {
        // The desktop user's browsers; the hot key comes from the desktop (main()).
        platform->browserData = LinuxBrowserData::fromEnvironment();
    }
    return platform;
}

}  // namespace norvak::platform
