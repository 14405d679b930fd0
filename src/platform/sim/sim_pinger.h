#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pinger.h"

namespace norvak::platform {

// Scripted echo results per address, for tests. An address answers with its queued
// results in turn, then with its standing result; an unknown address fails. No packet is
// sent and no call sleeps; a held address blocks its callers until released, so a test
// can keep requests pending.
class SimPinger : public Pinger {
  public:
    // The result every later echo to `address` gives once its queue is empty.
    void setResult(const std::string& address, EchoResult result);
    void setReply(const std::string& address, std::chrono::milliseconds roundTrip);
    void setNoReply(const std::string& address);
    // Results given, in order, before the standing one.
    void queueResult(const std::string& address, EchoResult result);

    // Echoes to `address` wait until release(address) (or releaseAll()).
    void hold(const std::string& address);
    void release(const std::string& address);
    void releaseAll();

    EchoResult echo(const EchoRequest& request) override;

    // Requests seen so far, in call order, and how many are waiting on a hold now.
    std::vector<EchoRequest> requests() const;
    int waitingCount(const std::string& address) const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, EchoResult> standing_;
    std::map<std::string, std::deque<EchoResult>> queued_;
    std::map<std::string, int> held_;  // address -> callers waiting (present while held)
    std::vector<EchoRequest> requests_;
};

}  // namespace norvak::platform
