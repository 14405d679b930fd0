// The monitoring timers: dial outcome, connected state, traffic, drops and redial.
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "connection/scoped_flag.h"
#include "netconfig/netconfig_texts.h"
#include "netconfig/network_configurator.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "service/client_state.h"
#include "settings/settings_store.h"

namespace norvak::connection {

using std::chrono::milliseconds;
constexpr milliseconds kBalloonTime{10000};

void ConnectionController::dialupstatusTimer() {
    if (rasConnection_.isConnected()) {
        EnterConnectedState(true);
        return;
    }
    view_.setLabelRed(Label::statuslabel, true);
    const std::uint32_t value = rasConnection_.ConnectState();
    if (!platform::isDialError(value)) return;  // still dialling, or no status (601)
    auto steps = transition(ConnectionEvent::dialFailed);
    setStatus(RasErrorText(value, language()));
    ResetConnectionControls();
    if (steps) runSteps(*steps);
}

void ConnectionController::dialupcheckTimer() {
    rasConnection_.CurrentStatusEx(state_.connectionHandle);
    if (rasConnection_.isConnected()) {
        // the entry is deleted; dialupstatus finishes on its next tick
        EnterConnectedState(false);
        return;
    }
    auto steps = transition(ConnectionEvent::dialTimedOut);
    if (!steps) return;
    setStatusRed(pick(texts::kDialTimedOut));
    ResetConnectionControls();
    // Only a dial that failed hands over to the automatic change; a link that just came
    // up is kept.
    runSteps(*steps);
}

void ConnectionController::EnterConnectedState(bool fromStatusPoll) {
    auto steps =
        transition(fromStatusPoll ? ConnectionEvent::linkUp : ConnectionEvent::linkUpAtCheck);
    if (!steps) return;
    // The backend's interval; setting it restarts the report timer just started.
    if (state_.ownPasswordDial != 1)
        timers().statuscheck.setInterval(
            static_cast<int>(statusReportIntervalOf(records_.client.statusReportInterval).count()));
    view_.showConnectionPhase(ConnectionPhase::connected);
    view_.setControlEnabled(Control::com_game, false);
    setStatusRed(pick(texts::kConnected));
    view_.setStatusBarPanel(0, pick(texts::kConnectedPanel));
    view_.setControlEnabled(Control::btn_speed, false);
    view_.setControlEnabled(Control::vt1, false);
    view_.setControlEnabled(Control::btn_disconn, true);
    runSteps(*steps);
}

void ConnectionController::writeLinkDns() {
    netconfig::NetworkConfigurator& network = records_.network;
    const std::string& dnsServers = records_.settings.dnsServers;
    if (network.dns().state().dnsState == "1" && !dnsServers.empty()) {
        try {
            auto tunnel = ports_.dialUp.tunnelAddresses(state_.connectionHandle);
            platform::DnsWrite written =
                network.atLinkUp(dnsServers, tunnel ? tunnel->client : std::string());
            if (written.status == platform::DnsWriteStatus::Refused)
                showMessage(settings::PickWording(language(), netconfig::kDnsListRefused.chinese,
                                                  netconfig::kDnsListRefused.english));
            else if (written.status == platform::DnsWriteStatus::Failed)
                showMessage(settings::PickWording(language(), netconfig::kDnsWriteFailed.chinese,
                                                  netconfig::kDnsWriteFailed.english));
        } catch (...) {
            // a DNS step that fails leaves the link up
        }
    }
}

void ConnectionController::UndoConnectionNetworkChanges() {
    try {
        // A link that dropped (or whose redial failed) while the redial is on keeps the
        // block's route to its line: the line is asked whether it answers again.
        const bool awaitingRedial =
            records_.settings.redialOn == "2" && timers().autodialstatus.isActive();
        records_.network.atLinkEnd(awaitingRedial);
    } catch (...) {
        // each undo step is best effort; its flag is cleared regardless
    }
}

void ConnectionController::TriggerAutoChangeNow() {
    const settings::ClientSettings& options = records_.settings;
    if (options.autoChangeOn != "2") return;
    std::optional<long> seconds = settings::intervalValue(options.autoChangeSeconds);
    if (!seconds || *seconds < 30 || *seconds > 2000000 || !timers().autochangeline.isActive())
        return;
    transition(ConnectionEvent::autoChangeFired);
    ports_.events.WaitResponsive(milliseconds(1000));
    timers().autochangeline.setInterval(static_cast<int>((*seconds + 10) * 1000));
    if (autoChangeTick_) autoChangeTick_();
    transition(ConnectionEvent::autoChangeRearmed);
}

void ConnectionController::Timer2Timer() {
    const service::ClientState& client = records_.client;
    const std::string accountInfo = language() == settings::kLanguageTraditional
                                        ? settings::ToTraditional(client.accountInfo)
                                        : client.accountInfo;
    const std::string balloon = pick(texts::kBalloonUser) + client.userName + "\n" + accountInfo;
    if (rasConnection_.stateText() != platform::dial::kConnectedText) return;
    setStatus(pick(texts::kConnected));
    view_.setStatusBarPanel(0, pick(texts::kConnectedPanel));
    if (records_.settings.minimizeOnConnect == "2") view_.minimizeToTray();
    view_.setTrayHintToCaption();
    ports_.dialogs.balloon(title(), balloon, kBalloonTime);
    transition(ConnectionEvent::linkAnnounced);
    view_.stopBatchLatencyTest();
}

void ConnectionController::rast12Timer() {
    if (rasConnection_.ConnectState() != platform::dial::kConnected &&
        rasConnection_.stateText() != platform::dial::kConnectedText)
        return;
    platform::ByteCounts bytes =
        ports_.dialUp.byteCounts(state_.connectionHandle).value_or(platform::ByteCounts{});
    const std::string text = trafficText(bytes, onlineTime(), language());
    view_.setStatusBarPanel(1, text);
    view_.setLabelText(Label::datalabel, text);
    view_.setLabelRed(Label::datalabel, true);
    view_.setLabelRed(Label::statuslabel, true);
    view_.setLabelRed(Label::linelabel, true);
}

void ConnectionController::autodialstatusTimer() {
    // A tick that comes while the connect procedure lets window messages through finds the
    // link it is building not up yet: judging it then would hang up that dial, and a redial
    // would run a second procedure inside the first. The next tick judges the link.
    if (connectRunning_) return;
    try {
        rasConnection_.CurrentStatusEx(state_.connectionHandle);
        if (rasConnection_.isConnected()) return;

        auto steps = transition(ConnectionEvent::linkDropped);
        setStatusRed(pick(texts::kDropStatus));
        ports_.dialogs.balloon(pick(texts::kDropBalloonTitle), pick(texts::kDropBalloonText),
                               kBalloonTime);
        ResetConnectionControls();
        if (steps) runSteps(*steps);

        const settings::ClientSettings& options = records_.settings;
        if (options.redialOn == "2") {
            try {
                // The redial is a connect like the button's, and as guarded: a click or tick
                // during its waits starts no second one.
                ScopedFlag running(connectRunning_);
                connectProcedure(true, true);
                ++state_.redialCount;
            } catch (...) {
                // a failed redial is not counted; the next tick tries again
            }
            if (auto seconds = settings::intervalValue(options.redialSeconds);
                seconds && *seconds > 0 && *seconds <= 2000000)
                timers().autodialstatus.setInterval(static_cast<int>(*seconds * 1000));
        }
        if (state_.redialCount >= 1000) transition(ConnectionEvent::redialsExhausted);
    } catch (...) {
        // any failure ends the tick silently
    }
}

}  // namespace norvak::connection
