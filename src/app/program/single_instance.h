#pragma once

#include <memory>
#include <optional>

#include "platform/linux/instance_lock.h"
#include "ui/instance_channel.h"

namespace norvak::app {

// The start-up check for one client per desktop user. It runs before anything touches
// the network (the recovery of a previous run's DNS servers, the login), so a second
// start never competes with the running client over the dial entry, routes or DNS.
struct SingleInstance {
    std::unique_ptr<platform::InstanceLock> lock;  // held for the client's whole run
    std::unique_ptr<ui::InstanceChannel> channel;  // later starts' requests
    std::optional<int> exitCode;                   // set: this process ends here
};

// True when the arguments ask for `--change-line`.
bool changeLineRequested(int argc, char** argv);

// `norvak --change-line`: hands the request to the running client. Needs a
// QCoreApplication. Returns the exit code (0 delivered, 1 no client answered).
int sendChangeLine();

// A plain start: takes the lock and opens the channel, or hands a "show" request to the
// client that holds the lock and sets exitCode. Needs the QApplication.
SingleInstance claimSingleInstance();

}  // namespace norvak::app
