#include "connection/connection_controller.h"

#include "connection/connection_texts.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_resolver.h"
#include "service/client_state.h"

namespace norvak::connection {

using std::chrono::milliseconds;

ResolvedHost ResolveHostAddress(platform::HostResolver& resolver, const std::string& name) {
    if (auto address = resolver.resolveIpv4(name)) return {true, *address};
    return {false, {}};
}

void startTimer(QTimer& timer) {
    if (!timer.isActive()) timer.start();
}

ConnectionController::ConnectionController(ConnectionRecords records, ConnectionPorts ports,
                                           ConnectionView& view)
    : records_(records),
      ports_(ports),
      view_(view),
      rasConnection_(ports.dialUp),
      l2tp_(ports.registry, ports.services, ports.dialogs, ports.events, view,
            [this] { return language(); }) {
    struct Wiring {
        QTimer* timer;
        int interval;
        void (ConnectionController::*handler)();
    };
    const Wiring wiring[] = {
        {&dialupstatus, 1000, &ConnectionController::dialupstatusTimer},
        {&dialupcheck, 14000, &ConnectionController::dialupcheckTimer},
        {&Timer2, 1000, &ConnectionController::Timer2Timer},
        {&rast12, 4000, &ConnectionController::rast12Timer},
        {&statuscheck1, 4000, &ConnectionController::statuscheck1Timer},
        {&statuscheck2, 16000, &ConnectionController::statuscheck2Timer},
        {&statuscheck, 218000, &ConnectionController::statuscheckTimer},
        {&autodialstatus, 20000, &ConnectionController::autodialstatusTimer},
    };
    // Their intervals are exact (a 218 s report must not drift by the 5% a coarse timer
    // allows).
    for (const auto& [timer, interval, handler] : wiring) {
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(interval);
        // A failure inside a tick is swallowed there: the next tick runs as usual.
        QObject::connect(timer, &QTimer::timeout, timer, [this, handler = handler] {
            try {
                (this->*handler)();
            } catch (...) {
            }
        });
    }
    autochangeline.setTimerType(Qt::PreciseTimer);
    autochangeline.setInterval(30000);
    QObject::connect(&autochangeline, &QTimer::timeout, &autochangeline, [this] {
        if (autoChangeTick_) autoChangeTick_();
    });
}

int ConnectionController::language() const {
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
    view_.setLabelRed(Label::statuslabel, true);
    view_.setLabelText(Label::statuslabel, text);
}

void ConnectionController::showMessage(const std::string& text) {
    ports_.dialogs.message(title(), text);
}

milliseconds ConnectionController::onlineTime() const {
    return std::chrono::duration_cast<milliseconds>(ports_.clock.now() - state_.connectStartTime);
}

void ConnectionController::lockConnectionControls() {
    for (Control control :
         {Control::IPAddrTxt, Control::AreaTxt2, Control::routetype, Control::sCheckBox1,
          Control::btn_conn, Control::rb_pptp, Control::rb_lp2p, Control::cesu, Control::btn_speed,
          Control::vt1, Control::linenametxt, Control::linenamesearch})
        view_.setControlEnabled(control, false);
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
    if (withGameAndRelay) {
        view_.setControlEnabled(Control::com_game, true);
        view_.setControlEnabled(Control::btn_zz, true);
    }
}

void ConnectionController::ResetConnectionControls() {
    state_.connected = 0;
    giveBackControls(false);
    view_.showConnectionPhase(ConnectionPhase::failed);  // a dial that failed or dropped
}

void ConnectionController::rb_pptpClick() {
    view_.setLabelText(Label::protocollabel, pick(texts::kProtocolModeOne));
}

void ConnectionController::rb_lp2pClick() {
    view_.setLabelText(Label::protocollabel, pick(texts::kProtocolModeTwo));
}

}  // namespace norvak::connection
