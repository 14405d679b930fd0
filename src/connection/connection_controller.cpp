/*
 * Sets up the connection controller's plumbing and its small view helpers. The constructor binds
 * each connection timer's timeout to the handler of the same name, routes the automatic-change
 * timer to a tick supplied later, queues link-ended notices into the heal logic and starts the
 * uplink probe. transition moves the machine and keeps state_.connected in step with its phase,
 * and runSteps carries out the port steps the machine returns. The remaining helpers read the
 * interface language on each call and update labels, controls and dialogs.
 */
#include "connection/connection_controller.h"

#include "connection/connection_texts.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_resolver.h"
#include "service/client_state.h"

namespace norvak::connection {

using std::chrono::milliseconds;

// Only the resolver's first IPv4 answer is used; with none, ok is false and the address is empty.
ResolvedHost ResolveHostAddress(platform::HostResolver& resolver, const std::string& name) {
    if (auto address = resolver.resolveIpv4(name)) return {true, *address};
    return {false, {}};
}

ConnectionController::ConnectionController(ConnectionRecords records, ConnectionPorts ports,
                                           ConnectionView& view)
    : records_(records),
      ports_(ports),
      view_(view),
      rasConnection_(ports.dialUp),
      l2tp_(ports.registry, ports.services, ports.dialogs, ports.events, view,
            [this] { return language(); }) {
    // The timers belong to the machine, which starts and stops them; the controller only listens
    // to their timeouts.
    ConnectionTimers& timers = machine_.timers();
    struct Wiring {
        QTimer* timer;
        void (ConnectionController::*handler)();
    };
    const Wiring wiring[] = {
        {&timers.dialupstatus, &ConnectionController::dialupstatusTimer},
        {&timers.dialupcheck, &ConnectionController::dialupcheckTimer},
        {&timers.Timer2, &ConnectionController::Timer2Timer},
        {&timers.rast12, &ConnectionController::rast12Timer},
        {&timers.statuscheck1, &ConnectionController::statuscheck1Timer},
        {&timers.statuscheck2, &ConnectionController::statuscheck2Timer},
        {&timers.statuscheck, &ConnectionController::statuscheckTimer},
        {&timers.autodialstatus, &ConnectionController::autodialstatusTimer},
    };
    // Each timer is its own connection context, so the connection goes away with the timer; the
    // handler is copied into the lambda by an init-capture because a structured binding cannot be
    // captured directly before C++20.
    for (const auto& [timer, handler] : wiring) {
        // A failure inside a tick is swallowed there: the next tick runs as usual.
        QObject::connect(timer, &QTimer::timeout, timer, [this, handler = handler] {
            try {
                (this->*handler)();
            } catch (...) {
            }
        });
    }
    // The automatic change tick may not be set yet, and a timeout before setAutoChangeTick does
    // nothing.
    QObject::connect(&timers.autochangeline, &QTimer::timeout, &timers.autochangeline, [this] {
        if (autoChangeTick_) autoChangeTick_();
    });
    // A link that ends by itself is judged at once, not at the watchdog's next tick; the
    // call is queued to this thread, and dropped with the timer.
    rasConnection_.setLinkEndedHandler([this] {
        QTimer* watchdog = &machine_.timers().autodialstatus;
        QMetaObject::invokeMethod(
            watchdog,
            [this] {
                // A failing heal decision is dropped as in the timer handlers, so later link
                // events still run.
                try {
                    onHealEvent(HealEvent::linkEnded);
                } catch (...) {
                }
            },
            Qt::QueuedConnection);
    });
    // A precise 2 s timer, started at once and running for the controller's whole life; each tick
    // goes to uplinkProbeTimer behind the same exception guard as the other timers.
    uplinkProbe_.setTimerType(Qt::PreciseTimer);
    uplinkProbe_.setInterval(2000);
    QObject::connect(&uplinkProbe_, &QTimer::timeout, &uplinkProbe_, [this] {
        try {
            uplinkProbeTimer();
        } catch (...) {
        }
    });
    uplinkProbe_.start();
}

std::optional<std::vector<PortStep>> ConnectionController::transition(ConnectionEvent event,
                                                                      TransitionFacts facts) {
    // nullopt means the machine refused the event in this phase, and state_.connected is then left
    // as it was.
    std::optional<std::vector<PortStep>> steps = machine_.on(event, facts);
    // The link counts as up until a disconnect has hung it up.
    if (steps && event != ConnectionEvent::disconnectAsked)
        state_.connected = machine_.phase() == LinkPhase::connected ? 1 : 0;
    return steps;
}

std::optional<std::vector<PortStep>> ConnectionController::transition(ConnectionEvent event) {
    // The only fact passed is whether the account dials with the subscriber's own password, taken
    // from state_.ownPasswordDial.
    return transition(event, TransitionFacts{state_.ownPasswordDial == 1});
}

void ConnectionController::runSteps(const std::vector<PortStep>& steps) {
    // Steps run strictly in the order the machine listed them, so the table decides, for example,
    // whether the stop report goes before or after undoing network changes.
    for (PortStep step : steps) {
        switch (step) {
            case PortStep::resetByteCounts:
                ports_.dialUp.resetByteCounts(state_.connectionHandle);
                break;
            case PortStep::hangUpAndRemoveEntry:
                HangUpAndRemoveEntry();
                break;
            case PortStep::deleteEntry:
                ports_.dialUp.deleteEntry(rasConnection_.EntryName);
                break;
            case PortStep::writeLinkDns:
                writeLinkDns();
                break;
            case PortStep::undoNetworkChanges:
                UndoConnectionNetworkChanges();
                break;
            case PortStep::sendStopReport:
                sendStopReport();
                break;
            case PortStep::triggerAutoChange:
                TriggerAutoChangeNow();
                break;
        }
    }
}

int ConnectionController::language() const {
    // Read on every call, so a language change shows in the next text without rebuilding anything.
    return records_.client.UiLanguage.load();
}

std::string ConnectionController::pick(const settings::Wording& wording) const {
    return settings::PickWording(language(), wording);
}

std::string ConnectionController::title() const {
    return settings::applicationTitle(language());
}

void ConnectionController::setStatus(const std::string& text) {
    view_.setLabelText(Label::statuslabel, text);
}

void ConnectionController::setStatusRed(const std::string& text) {
    // Red is switched on before the text is set; this method never turns it off.
    view_.setLabelRed(Label::statuslabel, true);
    view_.setLabelText(Label::statuslabel, text);
}

void ConnectionController::showMessage(const std::string& text) {
    ports_.dialogs.message(title(), text);
}

milliseconds ConnectionController::onlineTime() const {
    // The result is negative when the clock reads earlier than connectStartTime.
    return std::chrono::duration_cast<milliseconds>(ports_.clock.now() - state_.connectStartTime);
}

void ConnectionController::lockConnectionControls() {
    for (Control control :
         {Control::IPAddrTxt, Control::AreaTxt2, Control::routetype, Control::sCheckBox1,
          Control::btn_conn, Control::rb_pptp, Control::rb_lp2p, Control::cesu, Control::btn_speed,
          Control::vt1, Control::linenametxt, Control::linenamesearch})
        view_.setControlEnabled(control, false);
    // Only the disconnect button stays usable while connecting; giveBackControls enables the same
    // list and disables this button again.
    view_.setControlEnabled(Control::btn_disconn, true);
    view_.showConnectionPhase(ConnectionPhase::connecting);
}

void ConnectionController::giveBackControls(bool withGameAndRelay) {
    for (Control control :
         {Control::btn_speed, Control::vt1, Control::IPAddrTxt, Control::AreaTxt2,
          Control::routetype, Control::sCheckBox1, Control::btn_conn, Control::rb_pptp,
          Control::rb_lp2p, Control::cesu, Control::linenametxt, Control::linenamesearch})
        view_.setControlEnabled(control, true);
    view_.setControlEnabled(Control::btn_disconn, false);
    view_.showConnectionPhase(ConnectionPhase::idle);
    // The game list and relay button are only re-enabled on request; lockConnectionControls does
    // not disable them.
    if (withGameAndRelay) {
        view_.setControlEnabled(Control::com_game, true);
        view_.setControlEnabled(Control::btn_zz, true);
    }
}

void ConnectionController::ResetConnectionControls() {
    giveBackControls(false);
    // This must follow giveBackControls, whose idle phase it overrides; in the other order the
    // view would show idle after a failure.
    view_.showConnectionPhase(ConnectionPhase::failed);  // a dial that failed or dropped
}

void ConnectionController::rb_pptpClick() {
    view_.setLabelText(Label::protocollabel, pick(texts::kProtocolModeOne));
}

void ConnectionController::rb_lp2pClick() {
    view_.setLabelText(Label::protocollabel, pick(texts::kProtocolModeTwo));
}

}  // namespace norvak::connection
