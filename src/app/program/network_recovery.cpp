#include "app/program/network_recovery.h"

#include <iostream>

#include "netconfig/netconfig_texts.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "settings/languages.h"

namespace norvak::app {

bool recoverNetworkAtStart(platform::Platform& ports, platform::Dialogs& dialogs,
                           std::unique_ptr<platform::InstanceLock>& lock) {
    if (!ports.recoverNetwork) return true;  // nothing of the computer's is changed here
    std::string error;
    switch (platform::InstanceLock::acquire(ports.instanceLockFile, lock, &error)) {
        case platform::InstanceLock::Result::HeldElsewhere:
            std::clog << "norvak: another instance is running; leaving its network changes alone"
                      << std::endl;
            return false;
        case platform::InstanceLock::Result::Failed:
            // Without the machine data folder nothing can be journaled or undone either.
            std::clog << "norvak: no instance lock (" << error << "); network recovery skipped"
                      << std::endl;
            return true;
        case platform::InstanceLock::Result::Acquired:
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
