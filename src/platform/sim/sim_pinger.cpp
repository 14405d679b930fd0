/*
 * Scripted echo answers sit behind one mutex that guards every map and the request log. echo()
 * logs the request first, so requests() also shows callers still blocked on a hold. It then waits
 * on released_ while its address is held. Finally it takes the address's next queued result, or
 * else its standing result.
 */
#include "platform/sim/sim_pinger.h"

namespace norvak::platform {

void SimPinger::setResult(const std::string& address, EchoResult result) {
    std::lock_guard lock(mutex_);
    standing_[address] = result;
}

void SimPinger::setReply(const std::string& address, std::chrono::milliseconds roundTrip) {
    setResult(address, {EchoOutcome::Reply, roundTrip});
}

void SimPinger::setNoReply(const std::string& address) {
    setResult(address, {EchoOutcome::NoReply, std::chrono::microseconds{0}});
}

void SimPinger::queueResult(const std::string& address, EchoResult result) {
    std::lock_guard lock(mutex_);
    queued_[address].push_back(result);
}

void SimPinger::hold(const std::string& address) {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing count alone, so holding an address twice does not forget the
    // callers already waiting on it.
    held_.try_emplace(address, 0);
}

void SimPinger::release(const std::string& address) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(address);
    }
    // Notified after the lock is dropped; every waiter wakes and rechecks only its own address, so
    // callers on other held addresses go back to waiting.
    released_.notify_all();
}

void SimPinger::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    released_.notify_all();
}

EchoResult SimPinger::echo(const EchoRequest& request) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    if (auto it = held_.find(request.address); it != held_.end()) {
        ++it->second;
        // The wait gives up the mutex, so other calls and release() can proceed; the count is
        // never decremented but disappears with the erased entry.
        released_.wait(lock, [&] { return held_.count(request.address) == 0; });
    }
    EchoResult result;  // Failed
    if (auto queue = queued_.find(request.address);
        queue != queued_.end() && !queue->second.empty()) {
        result = queue->second.front();
        queue->second.pop_front();
    } else if (auto found = standing_.find(request.address); found != standing_.end()) {
        result = found->second;
    }
    if (result.outcome == EchoOutcome::NoReply) result.roundTrip = request.timeout;
    return result;
}

std::vector<EchoRequest> SimPinger::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int SimPinger::waitingCount(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto it = held_.find(address);
    return it == held_.end() ? 0 : it->second;
}

}  // namespace norvak::platform
