#pragma once

#include <memory>

#include "platform/linux/instance_lock.h"

namespace norvak::platform {
class Dialogs;
struct Platform;
}  // namespace norvak::platform

namespace norvak::app {

// Before the login window: takes the machine-wide lock of the network journal and,
// holding it, undoes the network changes a run that died left behind (one line in the
// log). An unreadable journal is kept aside and the user is told the network may need a
// look. False when a client of another user holds the lock: its changes are left alone
// and this process must end.
bool recoverNetworkAtStart(platform::Platform& ports, platform::Dialogs& dialogs,
                           std::unique_ptr<platform::InstanceLock>& lock);

}  // namespace norvak::app
