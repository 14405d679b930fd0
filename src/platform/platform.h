#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/browser_data.h"
#include "platform/clock.h"
#include "platform/dial_up.h"
#include "platform/dialogs.h"
#include "platform/dns_config.h"
#include "platform/host_resolver.h"
#include "platform/hot_keys.h"
#include "platform/http_client.h"
#include "platform/machine_facts.h"
#include "platform/network_journal.h"
#include "platform/pinger.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/route_table.h"
#include "platform/secret_box.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/sleep_watcher.h"
#include "platform/uplink_watcher.h"

namespace norvak::platform {

namespace remote {
class HelperChannel;
}

// One implementation of each port. main() builds the Linux set or the demo set; tests
// fill in whatever mix they need.
struct Platform {
    // The connection to norvak-helper when the privileged ports go through it, else null.
    // First, so the ports that use it end before it.
    std::shared_ptr<remote::HelperChannel> helper;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Dialogs> dialogs;  // Qt boxes: the program sets them (they need Widgets)
    std::unique_ptr<Shell> shell;
    std::unique_ptr<SecretBox> secretBox;
    std::unique_ptr<Pinger> pinger;  // real ICMP in both sets
    // The computer's way out: netlink in the Linux sets (no privilege needed), one that
    // stays put in the demo.
    std::unique_ptr<UplinkWatcher> uplinkWatcher;
    // Sleep and resume: the login manager on the system bus (it needs Qt's D-Bus: main()
    // sets it); by hand in the demo.
    std::unique_ptr<SleepWatcher> sleepWatcher;
    // Linux set: the undo record that the route and DNS ports write before each change
    // (declared before them, it outlives them), the start-up undo of what a run that died
    // left, and the directory of the machine-wide lock to hold before that undo. Empty in
    // the demo set.
    std::unique_ptr<NetworkJournal> networkJournal;
    std::function<NetworkRecovery()> recoverNetwork;
    std::filesystem::path networkLockDirectory;
    // The Linux route table asks the DNS object for adapters' first servers, so the DNS
    // object is declared after it and outlives it.
    std::unique_ptr<RouteTable> routes;
    std::unique_ptr<DnsConfig> dns;
    std::unique_ptr<Clock> clock;  // before dialUp, which runs on it
    std::unique_ptr<Random> random;
    std::unique_ptr<HostResolver> hostResolver;
    std::unique_ptr<DialUp> dialUp;  // after routes: its links make routes there
    std::unique_ptr<Services> services;
    std::unique_ptr<BrowserData> browserData;
    // The Linux set's comes from the desktop (it needs the QGuiApplication): main() sets it.
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<MachineFacts> machineFacts;  // read-only facts: the real ones in both sets
};

enum class PlatformKind {
    Linux,  // the real computer, all in this process (what norvak-helper serves)
    Sim,    // demo: real HTTP, registry files and ICMP; simulated network changes
    // The real computer for the window run as the desktop user: dial-up, routes, DNS,
    // services and the machine registry root through norvak-helper.
    LinuxThroughHelper,
};

// NORVAK_PLATFORM=sim selects the demo set, =local the in-process Linux set (as root);
// anything else the Linux set through the helper.
PlatformKind platformKindFromEnvironment();
std::unique_ptr<Platform> makePlatform(PlatformKind kind);

// The machine data folder: beside the machine settings file (/var/lib/norvak unless
// NORVAK_REGISTRY_MACHINE moves it).
std::filesystem::path machineDataDirectory();

}  // namespace norvak::platform
