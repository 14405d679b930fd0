/*
 * Keeps the shared state of the backend under one mutex: scripted replies, the announced update,
 * the request log and the stop flag. Handlers call take and record for each request, while wait
 * and stop let a stop release any handler that is delaying, dripping or hanging.
 */
#include "devbackend/server/reply_script.h"

namespace norvak::devbackend {

void ReplyScript::add(ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

std::optional<ScriptedReply> ReplyScript::take(const std::string& exchange, Role role) {
    std::lock_guard lock(mutex_);
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        // A reply with no role matches requests to any listener; the first matching entry in order
        // of addition wins.
        if (it->exchange != exchange || (it->role && *it->role != role)) continue;
        // Copied before erasing, since erasing invalidates `it`. Only a positive count is
        // decremented, so an entry with a count of zero or less answers until reset.
        ScriptedReply reply = *it;
        if (it->times > 0 && --it->times == 0) replies_.erase(it);
        return reply;
    }
    return std::nullopt;
}

void ReplyScript::announceUpdate(UpdateAnnouncement update) {
    std::lock_guard lock(mutex_);
    update_ = std::move(update);
}

std::optional<UpdateAnnouncement> ReplyScript::update() const {
    std::lock_guard lock(mutex_);
    return update_;
}

void ReplyScript::record(const Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

std::vector<Request> ReplyScript::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ReplyScript::reset() {
    std::lock_guard lock(mutex_);
    // Leaves the stop flag untouched, so a stopped script stays stopped.
    replies_.clear();
    update_.reset();
    requests_.clear();
}

bool ReplyScript::wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so this is false when stopped, and false at once if
    // stop already happened.
    return !stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void ReplyScript::waitForStop() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_; });
}

void ReplyScript::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Notifies after releasing the lock; the flag was set under it, so no waiter can miss it.
    stopped_.notify_all();
}

}  // namespace norvak::devbackend
