#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dial_up.h"

namespace norvak::platform {

// What one dial does, measured on the clock from the moment it was started.
struct SimDialOutcome {
    enum class Kind {
        connect,  // Connected `after` the start
        fail,     // dial error `code` `after` the start
        pending,  // stays in progress for ever
        refuse,   // the dial does not start: dial() returns `code`
    };
    Kind kind = Kind::connect;
    std::chrono::milliseconds after{2000};
    std::uint32_t code = 0;
    // The link drops this long after it came up (no notification, as on a real stack).
    std::optional<std::chrono::milliseconds> dropAfter;
    TunnelAddresses addresses{"10.8.0.6", "10.8.0.1"};
    // Traffic while connected, per second of the clock.
    std::uint32_t sentPerSecond = 0;
    std::uint32_t receivedPerSecond = 0;

    static SimDialOutcome connecting(std::chrono::milliseconds after) {
        SimDialOutcome outcome;
        outcome.after = after;
        return outcome;
    }
    static SimDialOutcome failing(std::uint32_t code, std::chrono::milliseconds after) {
        SimDialOutcome outcome = connecting(after);
        outcome.kind = Kind::fail;
        outcome.code = code;
        return outcome;
    }
    static SimDialOutcome pendingForEver() {
        SimDialOutcome outcome;
        outcome.kind = Kind::pending;
        return outcome;
    }
    static SimDialOutcome refused(std::uint32_t code) {
        SimDialOutcome outcome;
        outcome.kind = Kind::refuse;
        outcome.code = code;
        return outcome;
    }
};

// An in-memory dial-up stack on a clock: a phonebook with credentials and connections
// whose course a test scripts. Progress notifications are delivered by deliverDue() (tests
// call it after moving their clock) or by a delivery thread (the demo), never while a lock
// is held. Validates names and texts as a stack that writes them into files must.
class SimDialUp : public DialUp {
  public:
    explicit SimDialUp(Clock& clock) : clock_(clock) {}
    ~SimDialUp() override;

    std::uint32_t writeEntry(const std::string& name, const DialEntry& entry) override;
    std::uint32_t writeCredentials(const std::string& name,
                                   const DialCredentials& credentials) override;
    std::uint32_t readCredentials(const std::string& name, DialCredentials& out) override;
    DialStart dial(const std::string& name, DialProgress progress) override;
    std::string errorText(std::uint32_t code) override;
    std::uint32_t connectionState(ConnectionHandle handle) override;
    void hangUp(ConnectionHandle handle, std::chrono::milliseconds wait) override;
    std::uint32_t validateEntryName(const std::string& name) override;
    std::optional<ActiveConnection> firstActiveConnection() override;
    void deleteEntry(const std::string& name) override;
    std::optional<std::string> canonicalPhoneNumber(const std::string& name) override;
    std::optional<TunnelAddresses> tunnelAddresses(ConnectionHandle handle) override;
    std::optional<ByteCounts> byteCounts(ConnectionHandle handle) override;
    void resetByteCounts(ConnectionHandle handle) override;

    // Scripting: the next dials take the queued outcomes in turn, then the default one.
    void scriptDial(SimDialOutcome outcome);
    void setDefaultOutcome(SimDialOutcome outcome);
    // The link drops now.
    void dropConnection(ConnectionHandle handle);
    // Adds to the connection's counters.
    void addTraffic(ConnectionHandle handle, std::uint32_t sent, std::uint32_t received);

    // Delivers the progress notifications whose time has come.
    void deliverDue();
    // Delivers from a thread of its own every `period` until destruction.
    void startDeliveryThread(std::chrono::milliseconds period);

    // The demo's stack: dials connect after 2 s and carry some traffic; notifications are
    // delivered from a thread of its own, as a real stack does.
    static std::unique_ptr<SimDialUp> forDemo(Clock& clock);

    // Observation.
    std::optional<DialEntry> entry(const std::string& name) const;
    std::optional<DialCredentials> credentials(const std::string& name) const;
    std::vector<std::string> entryNames() const;
    int dialCount() const;
    std::vector<ConnectionHandle> hungUp() const;
    std::vector<std::string> deletions() const;  // names passed to deleteEntry, in order
    std::optional<ConnectionHandle> lastHandle() const;

  private:
    struct Entry {
        DialEntry properties;
        std::optional<DialCredentials> credentials;
    };
    struct Connection {
        std::string entryName;
        SimDialOutcome outcome;
        std::chrono::milliseconds startedAt{0};
        std::optional<std::chrono::milliseconds> droppedAt;
        std::optional<std::uint32_t> lastNotified;
        bool notificationsDone = false;
        DialProgress progress;
        std::uint64_t extraSent = 0, extraReceived = 0;
        std::uint64_t baseSent = 0, baseReceived = 0;
    };

    std::uint32_t stateLocked(const Connection& connection, std::chrono::milliseconds now) const;
    bool upLocked(const Connection& connection, std::chrono::milliseconds now) const;
    std::pair<std::uint64_t, std::uint64_t> totalsLocked(const Connection& connection,
                                                         std::chrono::milliseconds now) const;

    Clock& clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;  // names compared as given
    std::map<ConnectionHandle, Connection> connections_;
    std::deque<SimDialOutcome> script_;
    SimDialOutcome defaultOutcome_;
    ConnectionHandle nextHandle_ = 0x1001;
    int dialCount_ = 0;
    std::vector<ConnectionHandle> hungUp_;
    std::vector<std::string> deletions_;
    std::optional<ConnectionHandle> lastHandle_;

    std::thread delivery_;
    std::condition_variable stopDelivery_;
    bool stopping_ = false;
};

}  // namespace norvak::platform
