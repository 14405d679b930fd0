/*
 * Simulates the dial-up stack: phone-book entries with credentials, and connections whose course
 * follows a SimDialOutcome taken from a script queue or from the default. State, traffic and
 * tunnel addresses are not stored as they change. They are computed from the injected clock's
 * ticks against the tick at which the dial started, so a test moves a connection along by moving
 * the clock. deliverDue turns state changes into progress callbacks, either when a test calls it
 * or from the delivery thread, and one mutex guards all state.
 */
#include "platform/sim/sim_dial_up.h"

#include <algorithm>

namespace norvak::platform {

using std::chrono::milliseconds;

namespace {

// Both writeEntry and validateEntryName use this rule: not empty, at most 256 bytes, and storable
// dial text.
bool validName(const std::string& name) {
    return !name.empty() && name.size() <= 256 && isStorableDialText(name);
}

bool storableEntry(const DialEntry& entry) {
    for (const std::string* text :
         {&entry.deviceType, &entry.deviceName, &entry.localPhoneNumber, &entry.ipAddress,
          &entry.dnsAddress, &entry.dnsAddressAlt, &entry.winsAddress, &entry.winsAddressAlt})
        if (!isStorableDialText(*text)) return false;
    return true;
}

}  // namespace

SimDialUp::~SimDialUp() {
    {
        // stopping_ is set under the lock, so the delivery thread's wait cannot miss the wake-up,
        // and the join keeps that thread from outliving the members it reads.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopDelivery_.notify_all();
    if (delivery_.joinable()) delivery_.join();
}

std::uint32_t SimDialUp::writeEntry(const std::string& name, const DialEntry& entry) {
    if (!validName(name)) return dial::kInvalidName;
    if (!storableEntry(entry)) return dial::kInvalidParameter;
    std::lock_guard lock(mutex_);
    // Rewriting an existing entry replaces its properties but keeps its stored credentials.
    entries_[name].properties = entry;
    return 0;
}

std::uint32_t SimDialUp::writeCredentials(const std::string& name,
                                          const DialCredentials& credentials) {
    if (!isStorableDialText(credentials.userName) || !isStorableDialText(credentials.password) ||
        !isStorableDialText(credentials.domain))
        return dial::kInvalidParameter;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return dial::kCannotFindEntry;
    it->second.credentials = credentials;
    return 0;
}

std::uint32_t SimDialUp::readCredentials(const std::string& name, DialCredentials& out) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return dial::kCannotFindEntry;
    // An entry without stored credentials reads as empty credentials with success.
    out = it->second.credentials.value_or(DialCredentials{});
    return 0;
}

DialStart SimDialUp::dial(const std::string& name, DialProgress progress) {
    std::lock_guard lock(mutex_);
    ++dialCount_;
    // The attempt is counted before this check, but an unknown entry returns before the script is
    // touched, so no scripted outcome is used up.
    if (entries_.find(name) == entries_.end()) return {dial::kCannotFindEntry, 0};
    SimDialOutcome outcome = defaultOutcome_;
    if (!script_.empty()) {
        outcome = script_.front();
        script_.pop_front();
    }
    if (outcome.kind == SimDialOutcome::Kind::refuse)
        return {outcome.code ? outcome.code : dial::kCannotFindEntry, 0};
    ConnectionHandle handle = nextHandle_++;
    Connection connection;
    connection.entryName = name;
    connection.outcome = outcome;
    connection.startedAt = clock_.ticks();
    connection.progress = std::move(progress);
    connections_.emplace(handle, std::move(connection));
    lastHandle_ = handle;
    return {0, handle};
}

// Known codes get fixed texts; any other code gets a generic text, so 999 gives "Dial-up error
// 999.".
std::string SimDialUp::errorText(std::uint32_t code) {
    switch (code) {
        case dial::kInvalidParameter:
            return "The parameter is incorrect.";
        case dial::kInvalidName:
            return "The entry name is not valid.";
        case dial::kCannotFindEntry:
            return "The system could not find the phone book entry for this connection.";
        case dial::kAuthenticationFailed:
            return "Access was denied because the username and/or password was invalid.";
        case dial::kNoAnswer:
            return "The VPN server did not answer.";
        default:
            return "Dial-up error " + std::to_string(code) + ".";
    }
}

// A drop does not undo "up", so callers check droppedAt on their own.
bool SimDialUp::upLocked(const Connection& c, milliseconds now) const {
    return c.outcome.kind == SimDialOutcome::Kind::connect && now >= c.startedAt + c.outcome.after;
}

std::uint32_t SimDialUp::stateLocked(const Connection& c, milliseconds now) const {
    // Example: a connect outcome with after 2000 that starts at tick 1000 reports authenticating
    // until tick 3000 and connected from then on. It reports no status once dropAfter has also
    // passed, or from a manual drop. A fail outcome reports its code from the same moment.
    if (c.droppedAt && now >= *c.droppedAt) return dial::kNoStatus;
    switch (c.outcome.kind) {
        case SimDialOutcome::Kind::connect:
            if (!upLocked(c, now)) return dial::kAuthenticate;
            if (c.outcome.dropAfter && now >= c.startedAt + c.outcome.after + *c.outcome.dropAfter)
                return dial::kNoStatus;
            return dial::kConnected;
        case SimDialOutcome::Kind::fail:
            return now >= c.startedAt + c.outcome.after ? c.outcome.code : dial::kAuthenticate;
        default:
            return dial::kAuthenticate;
    }
}

std::uint32_t SimDialUp::connectionState(ConnectionHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    if (it == connections_.end()) return dial::kNoStatus;
    return stateLocked(it->second, clock_.ticks());
}

void SimDialUp::hangUp(ConnectionHandle handle, milliseconds) {
    std::lock_guard lock(mutex_);
    // The handle is recorded even when it is unknown; erasing the connection at once ends its
    // callbacks, and the wait argument is not used.
    hungUp_.push_back(handle);
    connections_.erase(handle);
}

std::uint32_t SimDialUp::validateEntryName(const std::string& name) {
    if (!validName(name)) return dial::kInvalidName;
    std::lock_guard lock(mutex_);
    // A taken name gives already-exists, so a caller can tell a clash from a bad name.
    return entries_.count(name) ? dial::kAlreadyExists : 0;
}

std::optional<ActiveConnection> SimDialUp::firstActiveConnection() {
    std::lock_guard lock(mutex_);
    const milliseconds now = clock_.ticks();
    // Failed connections also count as active here, since only no status is skipped.
    for (const auto& [handle, connection] : connections_)
        if (stateLocked(connection, now) != dial::kNoStatus)
            return ActiveConnection{connection.entryName, handle};
    return std::nullopt;
}

void SimDialUp::deleteEntry(const std::string& name) {
    std::lock_guard lock(mutex_);
    deletions_.push_back(name);
    entries_.erase(name);
}

std::optional<std::string> SimDialUp::canonicalPhoneNumber(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second.properties.localPhoneNumber;
}

std::optional<TunnelAddresses> SimDialUp::tunnelAddresses(ConnectionHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    // Addresses are given only while connected; authenticating, failed and dropped connections
    // give nullopt.
    if (it == connections_.end() || stateLocked(it->second, clock_.ticks()) != dial::kConnected)
        return std::nullopt;
    return it->second.outcome.addresses;
}

std::pair<std::uint64_t, std::uint64_t> SimDialUp::totalsLocked(const Connection& c,
                                                                milliseconds now) const {
    // Time-based traffic counts only whole seconds from coming up until now or the drop, whichever
    // comes first. Example: up at tick 3000 and now 5500 gives 2 seconds, so at 1500 per second
    // the sent total is 3000 plus any added traffic. A drop before coming up gives zero seconds.
    std::uint64_t seconds = 0;
    if (upLocked(c, now)) {
        milliseconds upAt = c.startedAt + c.outcome.after;
        milliseconds end = now;
        if (c.droppedAt) end = std::min(end, *c.droppedAt);
        if (end > upAt) seconds = static_cast<std::uint64_t>((end - upAt).count() / 1000);
    }
    return {c.extraSent + seconds * c.outcome.sentPerSecond,
            c.extraReceived + seconds * c.outcome.receivedPerSecond};
}

std::optional<ByteCounts> SimDialUp::byteCounts(ConnectionHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    if (it == connections_.end()) return std::nullopt;
    // The base set by resetByteCounts is subtracted before narrowing, so after a reset the reading
    // restarts from zero.
    auto [sent, received] = totalsLocked(it->second, clock_.ticks());
    // The counters are 32-bit and wrap, as the stack's do.
    return ByteCounts{static_cast<std::uint32_t>(sent - it->second.baseSent),
                      static_cast<std::uint32_t>(received - it->second.baseReceived)};
}

void SimDialUp::resetByteCounts(ConnectionHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    if (it == connections_.end()) return;
    auto [sent, received] = totalsLocked(it->second, clock_.ticks());
    // The current totals become the base, so byteCounts reads zero until more time passes or
    // addTraffic adds bytes.
    it->second.baseSent = sent;
    it->second.baseReceived = received;
}

void SimDialUp::scriptDial(SimDialOutcome outcome) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(outcome));
}

void SimDialUp::setDefaultOutcome(SimDialOutcome outcome) {
    std::lock_guard lock(mutex_);
    defaultOutcome_ = std::move(outcome);
}

void SimDialUp::dropConnection(ConnectionHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    // Stamps the current tick, so state turns to no status at once and time-based traffic stops
    // counting from here.
    if (it != connections_.end()) it->second.droppedAt = clock_.ticks();
}

void SimDialUp::addTraffic(ConnectionHandle handle, std::uint32_t sent, std::uint32_t received) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    if (it == connections_.end()) return;
    it->second.extraSent += sent;
    it->second.extraReceived += received;
}

void SimDialUp::deliverDue() {
    // Callbacks are collected under the lock and called after it is released, so a callback may
    // call back into this object without deadlock.
    std::vector<std::pair<DialProgress, std::pair<ConnectionHandle, std::uint32_t>>> due;
    {
        std::lock_guard lock(mutex_);
        const milliseconds now = clock_.ticks();
        for (auto& [handle, connection] : connections_) {
            if (connection.notificationsDone) continue;
            std::uint32_t state = stateLocked(connection, now);
            // A link that was up and dropped is told as Disconnected, once.
            if (state == dial::kNoStatus) {
                if (connection.lastNotified != dial::kConnected) continue;
                state = dial::kDisconnected;
            }
            // Only the state at delivery time is compared with the last one reported, so a state
            // passed through between two deliveries is never reported.
            if (connection.lastNotified == state) continue;
            connection.lastNotified = state;
            // Once Disconnected or a dial error is reported, the connection gets no more
            // callbacks; lastNotified advances even when no callback is set.
            connection.notificationsDone = state == dial::kDisconnected || isDialError(state);
            if (connection.progress) due.push_back({connection.progress, {handle, state}});
        }
    }
    for (auto& [progress, note] : due) progress(note.first, note.second);
}

void SimDialUp::startDeliveryThread(milliseconds period) {
    // A second call while the thread exists does nothing, and the first period stays.
    if (delivery_.joinable()) return;
    delivery_ = std::thread([this, period] {
        std::unique_lock lock(mutex_);
        // Wakes once per period, or at once when stopping_ is set, and drops the lock around
        // deliverDue, which takes it itself.
        while (!stopDelivery_.wait_for(lock, period, [this] { return stopping_; })) {
            lock.unlock();
            deliverDue();
            lock.lock();
        }
    });
}

std::unique_ptr<SimDialUp> SimDialUp::forDemo(Clock& clock) {
    auto dialUp = std::make_unique<SimDialUp>(clock);
    // In the demo every dial connects after two seconds at fixed traffic rates, with progress
    // delivered every 200 ms.
    SimDialOutcome outcome = SimDialOutcome::connecting(milliseconds(2000));
    outcome.sentPerSecond = 1500;
    outcome.receivedPerSecond = 12000;
    dialUp->setDefaultOutcome(outcome);
    dialUp->startDeliveryThread(milliseconds(200));
    return dialUp;
}

std::optional<DialEntry> SimDialUp::entry(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second.properties;
}

std::optional<DialCredentials> SimDialUp::credentials(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    // An entry without credentials gives nullopt here, unlike readCredentials, which gives empty
    // ones.
    return it->second.credentials;
}

std::vector<std::string> SimDialUp::entryNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
}

int SimDialUp::dialCount() const {
    std::lock_guard lock(mutex_);
    return dialCount_;
}

std::vector<ConnectionHandle> SimDialUp::hungUp() const {
    std::lock_guard lock(mutex_);
    return hungUp_;
}

std::vector<std::string> SimDialUp::deletions() const {
    std::lock_guard lock(mutex_);
    return deletions_;
}

std::optional<ConnectionHandle> SimDialUp::lastHandle() const {
    std::lock_guard lock(mutex_);
    return lastHandle_;
}

}  // namespace norvak::platform
