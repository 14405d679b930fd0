#pragma once

#include <QTimer>
#include <optional>
#include <vector>

namespace norvak::connection {

// Where the program's dial-up link stands. A connect procedure runs in idle from the moment
// it takes over (hanging up what was dialled before) until its dial starts; disconnecting
// lasts from the disconnect's start to its hang-up.
enum class LinkPhase { idle, dialling, connected, disconnecting };

// What moves the link: the steps of the connect and disconnect procedures and what the
// monitoring timers find.
enum class ConnectionEvent {
    connectAsked,          // a connect procedure takes over the connection controls
    dialStarted,           // the dial-up stack accepted the dial
    dialNotStarted,        // the stack is missing or refused to start the dial
    attemptAbandoned,      // a connect failed unexpectedly and so did its disconnect
    dialFailed,            // dialupstatus read a dial error
    linkUp,                // dialupstatus read Connected
    linkUpAtCheck,         // dialupcheck found the link up
    dialTimedOut,          // dialupcheck found no link
    linkDropped,           // autodialstatus found no link (a redial may follow)
    disconnectAsked,       // a disconnect procedure begins; its stop report follows
    hangUpDue,             // the disconnect procedure goes on to the hang-up
    linkAnnounced,         // Timer2 told the user that the link is up
    firstReportAnswered,   // statuscheck1's report got an answer or found no link
    secondReportAnswered,  // so did statuscheck2's
    autoChangeFired,       // the automatic line change runs now, off its timer
    autoChangeRearmed,     // and its timer runs again
    redialsExhausted,      // the thousandth automatic redial
};

// The connection's timers.
enum class TimerId {
    dialupstatus,
    dialupcheck,
    Timer2,
    rast12,
    statuscheck1,
    statuscheck2,
    statuscheck,
    autodialstatus,
    autochangeline,
};
inline constexpr int kTimerCount = 9;

// A set of timers, one bit per TimerId.
using TimerSet = unsigned;
constexpr TimerSet bit(TimerId id) {
    return 1u << static_cast<unsigned>(id);
}
template <typename... Ids>
constexpr TimerSet timerSet(Ids... ids) {
    return (0u | ... | bit(ids));
}

// What a transition asks of the ports, run by the controller in this order.
enum class PortStep {
    resetByteCounts,       // the dial-up statistics of the connection cleared
    hangUpAndRemoveEntry,  // the connection hung up and its phonebook entry deleted
    deleteEntry,           // the phonebook entry deleted, the link kept
    writeLinkDns,          // the chosen DNS servers written for the link
    undoNetworkChanges,    // the link's routes and DNS change undone
    sendStopReport,        // the backend told that the connection ends
    triggerAutoChange,     // the automatic line change run at once
};

// The facts of the current attempt that some transitions depend on.
struct TransitionFacts {
    bool ownPasswordDial = false;  // dialled with the subscriber's own account: no reports
    bool armAutoChange = false;    // dialStarted: the automatic line change starts
    bool stopAutoChange = true;    // hangUpDue: the automatic line change stops
};

struct Transition {
    LinkPhase next;
    TimerSet start = 0;
    TimerSet stop = 0;
    std::vector<PortStep> steps;
};

// The transition table: what `event` does in `phase`; nullopt when it is refused there
// (nothing changes).
std::optional<Transition> transitionFor(LinkPhase phase, ConnectionEvent event,
                                        const TransitionFacts& facts);

// The nine connection timers, created stopped with the intervals the window designs.
struct ConnectionTimers {
    ConnectionTimers();
    QTimer& operator[](TimerId id);
    const QTimer& operator[](TimerId id) const;

    QTimer dialupstatus;
    QTimer dialupcheck;
    QTimer Timer2;
    QTimer rast12;
    QTimer statuscheck1;
    QTimer statuscheck2;
    QTimer statuscheck;
    QTimer autodialstatus;
    QTimer autochangeline;
};

// The link's phase and its timers, moved only by events through the table. User-interface
// thread only.
class ConnectionMachine {
  public:
    LinkPhase phase() const { return phase_; }
    // Applies the transition (phase, timers started and stopped) and gives the port steps
    // that follow; nullopt when the event is refused.
    std::optional<std::vector<PortStep>> on(ConnectionEvent event,
                                            const TransitionFacts& facts = {});
    // Disconnect procedures begun so far: a connect that waited sees whether one ran.
    unsigned long disconnectsBegun() const { return disconnectsBegun_; }

    ConnectionTimers& timers() { return timers_; }
    const ConnectionTimers& timers() const { return timers_; }

  private:
    LinkPhase phase_ = LinkPhase::idle;
    ConnectionTimers timers_;
    unsigned long disconnectsBegun_ = 0;
};

}  // namespace norvak::connection
