#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services.h"

namespace norvak::platform {

// Services in memory: an optional host process, the set of running services, and what
// was done to them, in order.
class SimServices : public Services {
  public:
    std::optional<ProcessId> findDialServiceHost() override { return host; }
    bool terminateProcess(ProcessId process) override {
        terminated.push_back(process);
        if (host != process) return false;
        host.reset();
        running.clear();
        return true;
    }
    bool startService(const std::string& name) override {
        starts.push_back(name);
        return running.insert(name).second;
    }
    DialStackCheck prepareDialStack(int vpnStrategy) override {
        preparedStrategies.push_back(vpnStrategy);
        return dialStack;
    }

    std::optional<ProcessId> host = 1044;
    std::set<std::string> running;
    std::vector<ProcessId> terminated;
    std::vector<std::string> starts;
    DialStackCheck dialStack;  // ready unless a test says otherwise
    std::vector<int> preparedStrategies;
};

}  // namespace norvak::platform
