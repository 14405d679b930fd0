#include "app/program/network_recovery.h"

#include <filesystem>
#include <iostream>

#include "netconfig/netconfig_texts.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "settings/languages.h"

namespace norvak::app {

bool recoverNetworkAtStart(platform::Platform& ports, platform::Dialogs& dialogs,
                           std::unique_ptr<platform::InstanceLock>& lock) {
    if (!ports.recoverNetwork) return true;  // nothing of the computer's is changed here
    // The per-user lock is held already; the network is the machine's, and so is this one.
    std::error_code ec;
    std::filesystem::create_directories(ports.networkLockDirectory, ec);
    auto [outcome, held] = platform::InstanceLock::tryAcquire(ports.networkLockDirectory);
    switch (outcome) {
        case platform::InstanceLock::Outcome::HeldElsewhere:
            std::clog << "norvak: another client is running; leaving its network changes alone"
                      << std::endl;
            return false;
        case platform::InstanceLock::Outcome::Failed:
            // Without the machine data folder nothing can be journaled or undone either.
            std::clog << "norvak: no lock in " << ports.networkLockDirectory.string()
                      << "; network recovery skipped" << std::endl;
            return true;
        case platform::InstanceLock::Outcome::Acquired:
            lock = std::move(held);
            break;
    }
    platform::NetworkRecovery recovery = ports.recoverNetwork();
    if (std::string line = recovery.logLine(); !line.empty())
        std::clog << "norvak: " << line << std::endl;
    if (recovery.status == platform::NetworkRecovery::Status::KeptAside) {
        // No language has been chosen yet at this point: the default wording.
        const int language = settings::kLanguageUnset;
        dialogs.warning(settings::applicationTitle(language),
                        settings::PickWording(language, netconfig::kNetworkMayNeedALook.chinese,
                                              netconfig::kNetworkMayNeedALook.english));
    }
    return true;
}

}  // namespace norvak::app
