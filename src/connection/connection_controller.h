#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/backend_posts.h"
#include "connection/connect_rules.h"
#include "connection/connection_machine.h"
#include "connection/connection_state.h"
#include "connection/connection_view.h"
#include "connection/dial_connection.h"
#include "connection/event_pump.h"
#include "connection/heal_decisions.h"
#include "connection/l2tp_setup.h"
#include "platform/sleep_watcher.h"
#include "platform/uplink_watcher.h"
#include "settings/languages.h"

namespace norvak::service {
struct ClientState;
}
namespace norvak::netconfig {
class NetworkConfigurator;
}
namespace norvak::settings {
struct ClientSettings;
class SettingsStore;
class MainOptionsView;
}  // namespace norvak::settings
namespace norvak::platform {
class BrowserData;
class Clock;
class Dialogs;
class HostResolver;
class HttpClient;
class Pinger;
class Random;
class Registry;
class Services;
}  // namespace norvak::platform

namespace norvak::connection {

// The ports the connection steps work with.
struct ConnectionPorts {
    platform::DialUp& dialUp;
    platform::HttpClient& http;
    platform::Registry& registry;
    platform::Services& services;
    platform::BrowserData& browserData;
    platform::Dialogs& dialogs;
    platform::HostResolver& resolver;
    platform::Clock& clock;
    platform::Random& random;
    EventPump& events;
};

// The records of the other subsystems that the connection steps read and change.
struct ConnectionRecords {
    service::ClientState& client;
    settings::ClientSettings& settings;
    settings::SettingsStore& store;
    settings::MainOptionsView& options;
    netconfig::NetworkConfigurator& network;
};

// The first IPv4 address of a host name or dotted address, as dotted text.
struct ResolvedHost {
    bool ok = false;
    std::string address;
};
ResolvedHost ResolveHostAddress(platform::HostResolver& resolver, const std::string& name);

// The connection of the main window: the connect procedure, the dial, the monitoring
// timers, the status reports and the disconnect. Owns ConnectionState and the
// ConnectionMachine, whose table moves the link's phase and starts and stops the
// connection timers; the window's handlers and the timers hand over to the methods of the
// same names. User-interface thread only.
class ConnectionController {
  public:
    enum class ReportResult { notConnected, requestFailed, replyHandled };

    ConnectionController(ConnectionRecords records, ConnectionPorts ports, ConnectionView& view);
    ~ConnectionController();
    ConnectionController(const ConnectionController&) = delete;
    ConnectionController& operator=(const ConnectionController&) = delete;

    // Connect: the button (with cache cleaning, arming the automatic change) and the
    // line change's variant (neither). A call while the procedure runs is ignored; no
    // failure escapes them.
    void btn_connClick();
    void btn_conn2Click();
    void rb_pptpClick();
    void rb_lp2pClick();

    // Disconnect: the button (also stops the automatic change) and the line change's.
    void btn_disconnClick();
    void btn_disconn2Click();
    void HangUpAndRemoveEntry();
    // The main window's close sequence, connection part: the service route removed, the
    // local network block lifted, the adapter's DNS servers restored, then the hang-up and
    // the entry deleted. Each step runs even when an earlier one failed.
    void closeSteps();

    // Monitoring timers and their shared steps.
    void dialupstatusTimer();
    void dialupcheckTimer();
    void Timer2Timer();
    void rast12Timer();
    void autodialstatusTimer();
    void EnterConnectedState(bool fromStatusPoll);
    void ResetConnectionControls();
    void UndoConnectionNetworkChanges();
    void TriggerAutoChangeNow();

    // Status reports.
    ReportResult SendStatusReport();
    void statuscheck1Timer();
    void statuscheck2Timer();
    void statuscheckTimer();

    // Mode two first use; the hidden menu item L2TPQ1.
    L2tpSetup& l2tp() { return l2tp_; }
    void L2TPQ1Click() { l2tp_.L2TPQ1Click(); }

    // The automatic line change's tick (autochangelineTimer); runs on autochangeline
    // ticks and from TriggerAutoChangeNow.
    void setAutoChangeTick(std::function<void()> tick) { autoChangeTick_ = std::move(tick); }

    // Healing the link (heal_decisions.h). An echo to an address with a 3 s limit; `done`
    // runs on this thread (tests give one that answers at once).
    using EchoCheck =
        std::function<void(const std::string& address, std::function<void(bool answered)> done)>;
    void setEchoCheck(EchoCheck check) { echoCheck_ = std::move(check); }
    // Echoes through `pinger` on a worker thread, the answer handed back to this thread.
    void useEchoPinger(platform::Pinger& pinger);
    // Follows the uplink: the watcher's facts come to onUplinkFacts on this thread. The
    // watcher is stopped with the controller.
    void watchUplink(platform::UplinkWatcher& watcher);
    void onUplinkFacts(const platform::UplinkFacts& facts);
    // Follows sleep and resume: after a resume the link is checked at once (resumed). The
    // watcher is stopped with the controller.
    void watchSleep(platform::SleepWatcher& watcher);
    // Runs the decision for `event` in the link's situation now, and its actions.
    void onHealEvent(HealEvent event);
    HealLink healLink() const;
    // While a dropped link waits for its redial: an echo to the line's server every 2 s;
    // the first answer after silence is the way out working again (uplinkBack).
    void uplinkProbeTimer();
    QTimer& uplinkProbe() { return uplinkProbe_; }

    ConnectionState& state() { return state_; }
    LinkPhase phase() const { return machine_.phase(); }
    bool connectRunning() const { return connectRunning_; }
    DialConnection& rasConnection() { return rasConnection_; }

    // The connection timers, for the window and the tests to read (and for tests to drive
    // on a simulated clock); the controller starts and stops them only through the
    // machine's transitions.
    ConnectionTimers& timers() { return machine_.timers(); }
    const ConnectionTimers& timers() const { return machine_.timers(); }

  private:
    // Moves the machine (ConnectionState.connected follows the phase); the port steps to
    // run, or nullopt when the event is refused in the current phase.
    std::optional<std::vector<PortStep>> transition(ConnectionEvent event, TransitionFacts facts);
    std::optional<std::vector<PortStep>> transition(ConnectionEvent event);
    void runSteps(const std::vector<PortStep>& steps);
    void writeLinkDns();
    void checkLinkNow();
    // The connect procedure; returns normally or throws ConnectError (message not shown).
    void connectProcedure(bool cleanCache, bool armAutoChange);
    void runConnect(bool cleanCache, bool armAutoChange);
    bool dialStackReady(TunnelMode mode);
    void connectFailed();
    bool decideAccount(const std::string& serverAddress, DialAccount& account);
    void writeEntryAndDial(const platform::DialEntry& entry, const DialAccount& account,
                           bool armAutoChange);
    void disconnectProcedure(bool stopAutoChange);
    void sendStopReport();
    // What the status and stop reports tell of the current connection; refreshes
    // serverAddress from the entry's canonical number.
    ReportFacts currentReportFacts();
    void lockConnectionControls();
    void giveBackControls(bool withGameAndRelay);
    void dialNotStarted();
    void setStatus(const std::string& text);
    void setStatusRed(const std::string& text);
    void showMessage(const std::string& text);
    std::string pick(const settings::Wording& wording) const;
    int language() const;
    std::string title() const;
    std::chrono::milliseconds onlineTime() const;

    ConnectionRecords records_;
    ConnectionPorts ports_;
    ConnectionView& view_;
    ConnectionState state_;
    DialConnection rasConnection_;
    L2tpSetup l2tp_;
    ConnectionMachine machine_;
    std::function<void()> autoChangeTick_;
    // Healing: whoever answers later (an echo, the watcher) finds out through the token
    // whether this controller still lives.
    std::shared_ptr<int> healToken_ = std::make_shared<int>(0);
    EchoCheck echoCheck_;
    platform::UplinkWatcher* uplinkWatcher_ = nullptr;
    platform::SleepWatcher* sleepWatcher_ = nullptr;
    std::optional<platform::UplinkFacts> uplink_;
    QTimer uplinkProbe_;
    bool probeInFlight_ = false;
    bool probeSilent_ = false;  // the last probe got no answer
    bool checkInFlight_ = false;
    // Guards the connect procedure against a second run inside the first (it lets window
    // messages through while it waits); it runs in idle until its dial starts.
    bool connectRunning_ = false;
};

}  // namespace norvak::connection
