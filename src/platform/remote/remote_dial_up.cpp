/*
 * Carries out the dial-up operations by sending one helper request per call through the shared
 * channel and mapping each reply back to a numeric result. resultOf turns a reply into a code and
 * keeps the helper's explanation in lastProblem_, which errorText later returns instead of asking
 * the helper again. Each successful dial starts a follower thread that polls the connection state
 * and reports changes through the caller's progress callback. The destructor sets stopping_, wakes
 * every follower and joins them all. mutex_ guards lastProblem_, stopping_ and followers_.
 */
#include "platform/remote/remote_dial_up.h"

#include <algorithm>

namespace norvak::platform::remote {
namespace {

using wire::Json;

// Followers poll every 100 ms while a dial is in progress and every 500 ms once connected, when
// only a drop is left to see.
constexpr std::chrono::milliseconds kFollowInterval{100};
constexpr std::chrono::milliseconds kFollowConnectedInterval{500};

bool ok(const Json& reply) {
    return wire::flagOr(reply, "ok");
}

template <typename Read>
auto guarded(Read&& read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

RemoteDialUp::~RemoteDialUp() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the mutex before the notify, so a follower between its predicate
        // check and its wait cannot miss the wake-up; each join then waits for any state request
        // still in flight.
        stopping_ = true;
    }
    stopped_.notify_all();
    for (auto& follower : followers_) follower.join();
}

std::uint32_t RemoteDialUp::resultOf(const Json& reply) {
    // Any readable result is returned as it stands, error codes included; kHeldByAnotherWindow
    // also keeps the helper's detail so that errorText can show it.
    if (ok(reply)) {
        if (auto result = guarded([&] { return wire::u32(reply, "result"); })) {
            if (*result == wire::kHeldByAnotherWindow) {
                std::lock_guard lock(mutex_);
                lastProblem_ = wire::textOr(reply, "detail");
            }
            return *result;
        }
    }
    std::lock_guard lock(mutex_);
    // A reply with no usable result keeps its error text; a bad-request kind maps to
    // kInvalidParameter, and anything else, including ok with an unreadable result, maps to
    // kHelperUnreachable.
    lastProblem_ = wire::textOr(reply, "error", "the helper's reply was not understood");
    return wire::textOr(reply, "kind") == wire::kBadRequest ? dial::kInvalidParameter
                                                            : wire::kHelperUnreachable;
}

std::uint32_t RemoteDialUp::writeEntry(const std::string& name, const DialEntry& entry) {
    return resultOf(channel_.call(
        {{"op", "dial.writeEntry"}, {"name", name}, {"entry", wire::entryToJson(entry)}}));
}

std::uint32_t RemoteDialUp::writeCredentials(const std::string& name,
                                             const DialCredentials& credentials) {
    return resultOf(channel_.call({{"op", "dial.writeCredentials"},
                                   {"name", name},
                                   {"userName", credentials.userName},
                                   {"password", credentials.password},
                                   {"domain", credentials.domain}}));
}

std::uint32_t RemoteDialUp::readCredentials(const std::string& name, DialCredentials& out) {
    Json reply = channel_.call({{"op", "dial.readCredentials"}, {"name", name}});
    std::uint32_t result = resultOf(reply);
    if (result != 0) return result;
    // out is written only on full success, so a non-zero result or an unreadable field leaves the
    // caller's credentials untouched.
    auto read = guarded([&] {
        return DialCredentials{wire::freeText(reply, "userName"), wire::freeText(reply, "password"),
                               wire::freeText(reply, "domain")};
    });
    if (!read) return wire::kHelperUnreachable;
    out = std::move(*read);
    return 0;
}

DialStart RemoteDialUp::dial(const std::string& name, DialProgress progress) {
    Json reply = channel_.call({{"op", "dial.dial"}, {"name", name}});
    DialStart start;
    start.result = resultOf(reply);
    if (start.result != 0) return start;
    auto handle = guarded([&] { return wire::u32(reply, "handle"); });
    // A zero handle is treated like a malformed reply, so no follower is started for it.
    if (!handle || *handle == 0) return {wire::kHelperUnreachable, 0};
    start.handle = *handle;
    std::lock_guard lock(mutex_);
    // The progress callback is moved into the thread, and followers_ changes only under the mutex.
    followers_.emplace_back(
        [this, h = start.handle, progress = std::move(progress)] { follow(h, progress); });
    return start;
}

void RemoteDialUp::follow(ConnectionHandle handle, DialProgress progress) {
    // Starting from kNoStatus means the first real state is reported. For example, the sequence
    // dialling, dialling, connected, then kNoStatus after a helper restart reports dialling once
    // and connected once, then rewrites the last state to kDisconnected, reports it and stops.
    std::uint32_t last = dial::kNoStatus;
    while (true) {
        std::uint32_t state = connectionState(handle);
        // A connected link the helper no longer knows (it died or restarted: its links
        // ended with it) or cannot tell about is a dropped link.
        if (last == dial::kConnected && state == dial::kNoStatus) state = dial::kDisconnected;
        if (state != last && state != dial::kNoStatus && progress) progress(handle, state);
        last = state;
        // A connected link is followed to its end, so that a drop is seen when it happens.
        if (state == dial::kDisconnected || state == dial::kNoStatus || isDialError(state)) return;
        std::unique_lock lock(mutex_);
        const auto interval =
            state == dial::kConnected ? kFollowConnectedInterval : kFollowInterval;
        // The predicate wait works as a sleep the destructor can cut short; the lock is held only
        // while waiting, never during the state request.
        if (stopped_.wait_for(lock, interval, [this] { return stopping_; })) return;
    }
}

std::string RemoteDialUp::errorText(std::uint32_t code) {
    // For the two codes resultOf explains, the stored text wins because the helper may be
    // unreachable or may not know the detail; other codes, or an empty stored text, are looked up
    // through the helper, and a failed lookup returns that failure's own text.
    if (code == wire::kHelperUnreachable || code == wire::kHeldByAnotherWindow) {
        std::lock_guard lock(mutex_);
        if (!lastProblem_.empty()) return lastProblem_;
    }
    Json reply = channel_.call({{"op", "dial.errorText"}, {"code", code}});
    if (ok(reply)) return wire::textOr(reply, "text");
    return wire::textOr(reply, "error");
}

std::uint32_t RemoteDialUp::connectionState(ConnectionHandle handle) {
    Json reply = channel_.call({{"op", "dial.state"}, {"handle", handle}});
    // Any failure, including an unreachable helper, reads as kNoStatus, which follow treats as the
    // end of the dial.
    if (!ok(reply)) return dial::kNoStatus;
    return guarded([&] { return wire::u32(reply, "state"); }).value_or(dial::kNoStatus);
}

void RemoteDialUp::hangUp(ConnectionHandle handle, std::chrono::milliseconds wait) {
    // The wait is clamped to 0–60000 ms, and the channel timeout is the wait plus 15 s, so the
    // helper can use its whole wait before answering. For example, 90 s becomes 60000 ms with a 75
    // s timeout. The reply is not examined.
    const auto waitMs =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(wait.count(), 0, 60000));
    channel_.call({{"op", "dial.hangUp"}, {"handle", handle}, {"waitMs", waitMs}},
                  std::chrono::milliseconds(waitMs) + std::chrono::seconds(15));
}

// A name the helper would refuse (the empty name of a client that has not dialled yet,
// asked about before every connect) is answered here, as the local stack answers it: the
// helper's log keeps "bad request" for requests that are really bad.
std::uint32_t RemoteDialUp::validateEntryName(const std::string& name) {
    if (!wire::isSafeName(name)) return dial::kInvalidName;
    return resultOf(channel_.call({{"op", "dial.validateName"}, {"name", name}}));
}

std::optional<ActiveConnection> RemoteDialUp::firstActiveConnection() {
    Json reply = channel_.call({{"op", "dial.firstActive"}});
    // A null connection means none is active; a connection object with a missing field also gives
    // nullopt, through guarded.
    if (!ok(reply) || !reply.contains("connection") || reply["connection"].is_null())
        return std::nullopt;
    return guarded([&] {
        const Json& c = reply["connection"];
        return ActiveConnection{wire::text(c, "entryName"), wire::u32(c, "handle")};
    });
}

void RemoteDialUp::deleteEntry(const std::string& name) {
    if (!wire::isSafeName(name)) return;  // no such entry can exist
    channel_.call({{"op", "dial.deleteEntry"}, {"name", name}});
}

std::optional<std::string> RemoteDialUp::canonicalPhoneNumber(const std::string& name) {
    Json reply = channel_.call({{"op", "dial.phoneNumber"}, {"name", name}});
    // This follows the same pattern as the two reads below: no ok, or a missing or null field,
    // gives nullopt, and a present but malformed field also gives nullopt through guarded.
    if (!ok(reply) || !reply.contains("number") || reply["number"].is_null()) return std::nullopt;
    return guarded([&] { return wire::text(reply, "number"); });
}

std::optional<TunnelAddresses> RemoteDialUp::tunnelAddresses(ConnectionHandle handle) {
    Json reply = channel_.call({{"op", "dial.addresses"}, {"handle", handle}});
    if (!ok(reply) || !reply.contains("addresses") || reply["addresses"].is_null())
        return std::nullopt;
    return guarded([&] {
        const Json& a = reply["addresses"];
        return TunnelAddresses{wire::text(a, "client"), wire::text(a, "server")};
    });
}

std::optional<ByteCounts> RemoteDialUp::byteCounts(ConnectionHandle handle) {
    Json reply = channel_.call({{"op", "dial.bytes"}, {"handle", handle}});
    if (!ok(reply) || !reply.contains("bytes") || reply["bytes"].is_null()) return std::nullopt;
    return guarded([&] {
        const Json& b = reply["bytes"];
        return ByteCounts{wire::u32(b, "sent"), wire::u32(b, "received")};
    });
}

void RemoteDialUp::resetByteCounts(ConnectionHandle handle) {
    // The reply, including an unreachable error, is not examined.
    channel_.call({{"op", "dial.resetBytes"}, {"handle", handle}});
}

}  // namespace norvak::platform::remote
