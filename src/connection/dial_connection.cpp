/*
 * Keeps one atomic state value that it shares with the dial's notification callback. Each dial and
 * each hang-up bumps a counter, so callbacks from an older dial are dropped. A change from
 * connected to disconnected, seen by the current dial, calls the link-ended handler.
 */
#include "connection/dial_connection.h"

namespace norvak::connection {

DialConnection::DialConnection(platform::DialUp& dialUp)
    : dialUp_(dialUp), shared_(std::make_shared<Shared>()) {}

bool DialConnection::isConnected() const {
    return ConnectState() == platform::dial::kConnected &&
           stateText() == platform::dial::kConnectedText;
}

std::uint32_t DialConnection::CurrentStatusEx(platform::ConnectionHandle handle) {
    // Reset first, so a zero handle leaves the no-status value instead of the previous state.
    shared_->state = platform::dial::kNoStatus;
    if (handle != 0) shared_->state = dialUp_.connectionState(handle);
    return shared_->state;
}

void DialConnection::setLinkEndedHandler(std::function<void()> handler) {
    shared_->linkEnded = std::move(handler);
}

std::uint32_t DialConnection::AutoConnectEx(platform::ConnectionHandle& handle) {
    platform::DialCredentials credentials;
    if (std::uint32_t result = dialUp_.readCredentials(EntryName, credentials)) return result;
    // Bumped only after the credentials read succeeded, so a failed read leaves the running dial's
    // notifications counting.
    const std::uint64_t dial = ++shared_->dial;
    // A new dial starts at its first step, not at the outcome of the previous one.
    shared_->state = platform::dial::kOpenPort;
    // The callback holds only a weak reference, so a notification that comes after this object is
    // gone does nothing.
    std::weak_ptr<Shared> weak = shared_;
    platform::DialStart start =
        dialUp_.dial(EntryName, [weak, dial](platform::ConnectionHandle, std::uint32_t state) {
            auto shared = weak.lock();
            if (!shared || shared->dial != dial) return;
            // The exchange yields the previous value, so the handler fires only when an
            // established link drops, not when a dial fails before connecting.
            const std::uint32_t before = shared->state.exchange(state);
            if (before == platform::dial::kConnected && state == platform::dial::kDisconnected &&
                shared->linkEnded)
                shared->linkEnded();
        });
    if (start.result == 0) handle = start.handle;
    return start.result;
}

void DialConnection::DisconnectEx(platform::ConnectionHandle handle,
                                  std::chrono::milliseconds wait) {
    ++shared_->dial;  // later notifications of this dial no longer count
    dialUp_.hangUp(handle, wait);
    // Read directly, because the bumped counter makes the callback ignore the notification of this
    // hang-up.
    shared_->state = dialUp_.connectionState(handle);
}

}  // namespace norvak::connection
