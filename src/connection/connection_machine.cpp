#include "connection/connection_machine.h"

namespace norvak::connection {

namespace {

using E = ConnectionEvent;
using P = LinkPhase;
using S = PortStep;
using T = TimerId;

Transition to(LinkPhase next, TimerSet start = 0, TimerSet stop = 0,
              std::vector<PortStep> steps = {}) {
    return Transition{next, start, stop, std::move(steps)};
}

// The link's own timers, stopped whenever the link ends.
constexpr TimerSet kLinkTimers = timerSet(T::rast12, T::statuscheck);

// The link came up: traffic, drop watch and (with issued credentials) the status reports
// start; the dial's watch stops.
Transition linkCameUp(bool fromStatusPoll, const TransitionFacts& facts) {
    Transition up = to(P::connected, timerSet(T::rast12, T::autodialstatus), bit(T::dialupcheck),
                       {S::writeLinkDns, S::deleteEntry});
    if (facts.ownPasswordDial)
        up.stop |= bit(T::statuscheck);
    else
        up.start |= timerSet(T::statuscheck1, T::statuscheck);
    if (fromStatusPoll) up.stop |= bit(T::dialupstatus);
    return up;
}

}  // namespace

std::optional<Transition> transitionFor(LinkPhase phase, ConnectionEvent event,
                                        const TransitionFacts& facts) {
    switch (event) {
        case E::connectAsked:
            // A new attempt replaces whatever was dialled before, in any phase; the timers
            // of the earlier dial or link run on until the new dial restarts or ends them.
            return to(P::idle, 0, 0, {S::hangUpAndRemoveEntry});
        case E::dialStarted: {
            Transition dial =
                to(P::dialling, timerSet(T::dialupstatus, T::Timer2, T::rast12, T::dialupcheck));
            if (facts.armAutoChange) dial.start |= bit(T::autochangeline);
            return dial;
        }
        case E::dialNotStarted:
            return to(P::idle, 0, kLinkTimers,
                      {S::hangUpAndRemoveEntry, S::undoNetworkChanges, S::triggerAutoChange});
        case E::attemptAbandoned:
            return to(P::idle);
        case E::dialFailed:
            // dialupstatus may still tick after the link ended; its reading of an error
            // repeats the clean-up, which finds nothing left to undo.
            return to(P::idle, 0, kLinkTimers | timerSet(T::dialupcheck, T::dialupstatus),
                      {S::resetByteCounts, S::hangUpAndRemoveEntry, S::undoNetworkChanges,
                       S::triggerAutoChange});
        case E::linkUp:
            // A Connected reading while no dial is under way is an earlier link's that did
            // not go at its hang-up: it does not make this one connected.
            if (phase == P::idle || phase == P::disconnecting) return std::nullopt;
            return linkCameUp(true, facts);
        case E::linkUpAtCheck:
            if (phase == P::idle || phase == P::disconnecting) return std::nullopt;
            return linkCameUp(false, facts);
        case E::dialTimedOut:
            // dialupcheck outlives a dial that a new connect attempt hung up before
            // failing early: its time-out then gives the locked controls back.
            return to(P::idle, 0, kLinkTimers | bit(T::dialupcheck),
                      {S::hangUpAndRemoveEntry, S::undoNetworkChanges, S::deleteEntry,
                       S::triggerAutoChange});
        case E::linkDropped:
            // autodialstatus runs on after a drop and finds no link on every tick until a
            // redial connects, whatever the phase.
            return to(P::idle, 0, kLinkTimers | bit(T::dialupcheck),
                      {S::hangUpAndRemoveEntry, S::undoNetworkChanges});
        case E::disconnectAsked: {
            Transition ending = to(P::disconnecting);
            if (!facts.ownPasswordDial) ending.steps.push_back(S::sendStopReport);
            return ending;
        }
        case E::hangUpDue: {
            Transition down =
                to(P::idle, 0, kLinkTimers | timerSet(T::dialupcheck, T::autodialstatus),
                   {S::resetByteCounts, S::hangUpAndRemoveEntry, S::undoNetworkChanges});
            if (facts.stopAutoChange) down.stop |= bit(T::autochangeline);
            return down;
        }
        case E::linkAnnounced:
            return to(phase, 0, bit(T::Timer2));
        case E::firstReportAnswered:
            return to(phase, bit(T::statuscheck2), bit(T::statuscheck1));
        case E::secondReportAnswered:
            return to(phase, 0, bit(T::statuscheck2));
        case E::autoChangeFired:
            return to(phase, 0, bit(T::autochangeline));
        case E::autoChangeRearmed:
            return to(phase, bit(T::autochangeline));
        case E::redialsExhausted:
            return to(phase, 0, bit(T::autodialstatus));
    }
    return std::nullopt;
}

ConnectionTimers::ConnectionTimers() {
    const struct {
        T id;
        int interval;
    } designed[] = {
        {T::dialupstatus, 1000},  {T::dialupcheck, 14000},    {T::Timer2, 1000},
        {T::rast12, 4000},        {T::statuscheck1, 4000},    {T::statuscheck2, 16000},
        {T::statuscheck, 218000}, {T::autodialstatus, 20000}, {T::autochangeline, 30000},
    };
    // The intervals are exact: a coarse timer may move a 218 s report by 5%.
    for (const auto& [id, interval] : designed) {
        (*this)[id].setTimerType(Qt::PreciseTimer);
        (*this)[id].setInterval(interval);
    }
}

QTimer& ConnectionTimers::operator[](TimerId id) {
    switch (id) {
        case T::dialupstatus:
            return dialupstatus;
        case T::dialupcheck:
            return dialupcheck;
        case T::Timer2:
            return Timer2;
        case T::rast12:
            return rast12;
        case T::statuscheck1:
            return statuscheck1;
        case T::statuscheck2:
            return statuscheck2;
        case T::statuscheck:
            return statuscheck;
        case T::autodialstatus:
            return autodialstatus;
        case T::autochangeline:
            break;
    }
    return autochangeline;
}

const QTimer& ConnectionTimers::operator[](TimerId id) const {
    return const_cast<ConnectionTimers&>(*this)[id];
}

std::optional<std::vector<PortStep>> ConnectionMachine::on(ConnectionEvent event,
                                                           const TransitionFacts& facts) {
    std::optional<Transition> transition = transitionFor(phase_, event, facts);
    if (!transition) return std::nullopt;
    if (event == E::disconnectAsked) ++disconnectsBegun_;
    phase_ = transition->next;
    for (int i = 0; i < kTimerCount; ++i) {
        const TimerId id = static_cast<TimerId>(i);
        if (transition->stop & bit(id)) timers_[id].stop();
        // A running timer keeps its phase.
        if ((transition->start & bit(id)) && !timers_[id].isActive()) timers_[id].start();
    }
    return std::move(transition->steps);
}

}  // namespace norvak::connection
