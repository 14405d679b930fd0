/*
 * Builds a connection controller whose ports are all in memory or simulated, so connection tests
 * run without network, dial-up stack or real window. ConnectionHarness owns every part; its
 * constructor seeds a demo route table, a DNS adapter, a signed-in demo client and optionally an
 * IPsec registry flag, then builds the controller over them. Tests drive the controller through
 * c(), move time with advance() or through the event pump's waits, and read back what
 * FakeConnectionView shows, what FakeHttpClient was sent and the counters the fakes keep.
 */
#pragma once

// A connection controller on simulated ports, with a fake main window, for the
// connection tests. Header-only: only tests that include connection headers use it.

#include <QCoreApplication>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "connection/connection_controller.h"
#include "netconfig/network_configurator.h"
#include "platform/http_client.h"
#include "platform/random.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_host_resolver.h"
#include "platform/sim/sim_services.h"
#include "service/client_state.h"
#include "settings/settings_store.h"

namespace norvak::test {

// Qt timers need an application object; one per test process.
inline void ensureCoreApplication() {
    // argc and argv are static because QCoreApplication keeps references to them for its whole
    // life; the instance check makes later calls reuse the first application, which stays for the
    // process.
    static int argc = 1;
    static char name[] = "connection_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// The main window as the connection steps see it.
class FakeConnectionView : public connection::ConnectionView {
  public:
    using Control = connection::Control;
    using Label = connection::Label;

    // Each setter only records the latest value per control or label; the getters below read these
    // maps.
    void setControlEnabled(Control control, bool enabled) override { enabled_[control] = enabled; }
    void setLabelText(Label label, const std::string& text) override { text_[label] = text; }
    void setLabelRed(Label label, bool red) override { red_[label] = red; }
    void setStatusBarPanel(int panel, const std::string& text) override { panels[panel] = text; }
    std::string lineText() const override { return line; }
    std::string areaText() const override { return area; }
    // Calls with no state to show are counted, so a test can assert how often a step made them.
    void focusLineSelector() override { ++lineSelectorFocused; }
    void takeFocusedLineAsConnected() override { ++focusedLineTaken; }
    // The route mode is always the first item.
    int routeModeItem() const override { return 0; }
    bool pptpChecked() const override { return pptp; }
    // Derived from pptp, so exactly one of the two modes is checked at any time.
    bool lp2pChecked() const override { return !pptp; }
    bool strongEncryptionChecked() const override { return strongEncryption; }
    void minimizeToTray() override { ++minimized; }
    void setTrayHintToCaption() override { ++trayHintSet; }
    void stopBatchLatencyTest() override { ++batchTestStopped; }

    // A control never set reads as enabled, a label never set as empty text and not red.
    bool enabled(Control control) const {
        auto it = enabled_.find(control);
        return it == enabled_.end() || it->second;  // controls start enabled
    }
    std::string text(Label label) const {
        auto it = text_.find(label);
        return it == text_.end() ? std::string() : it->second;
    }
    bool red(Label label) const {
        auto it = red_.find(label);
        return it != red_.end() && it->second;
    }
    // The connection status is the statuslabel text.
    std::string status() const { return text(Label::statuslabel); }

    // The line and area the view reports as selected; a test may change them before a step reads
    // them.
    std::string line = "HK-01";
    std::string area = "Asia";
    bool pptp = true;
    bool strongEncryption = true;
    std::map<int, std::string> panels;
    int lineSelectorFocused = 0;
    int focusedLineTaken = 0;
    int minimized = 0;
    int trayHintSet = 0;
    int batchTestStopped = 0;

  private:
    std::map<Control, bool> enabled_;
    std::map<Label, std::string> text_;
    std::map<Label, bool> red_;
};

// The options group, holding values that pass the checks.
class FakeOptionsView : public settings::MainOptionsView {
  public:
    // Each accessor reads or writes a public field, so a test sets options directly; by default
    // every box is unticked, the times are 180 and 30 and the hot key name is F6.
    bool aclcheck() const override { return acl; }
    void setAclcheck(bool ticked) override { acl = ticked; }
    std::string acltime() const override { return aclTime; }
    void setAcltime(const std::string& text) override { aclTime = text; }
    bool shortcutkeycheck() const override { return shortcut; }
    void setShortcutkeycheck(bool ticked) override { shortcut = ticked; }
    std::string shortcutname() const override { return shortcutName; }
    void setShortcutname(const std::string& text) override { shortcutName = text; }
    bool acldelcheck() const override { return aclDel; }
    void setAcldelcheck(bool ticked) override { aclDel = ticked; }
    bool redialcheck() const override { return redial; }
    void setRedialcheck(bool ticked) override { redial = ticked; }
    std::string redialtime() const override { return redialTime; }
    void setRedialtime(const std::string& text) override { redialTime = text; }
    bool stoplocalcheck() const override { return stopLocal; }
    void setStoplocalcheck(bool ticked) override { stopLocal = ticked; }
    // Warnings are kept in order instead of shown; hot key registration does nothing.
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    void SetHotKeyClick(unsigned) override {}
    void ReleaseHotKey() override {}

    bool acl = false, shortcut = false, aclDel = false, redial = false, stopLocal = false;
    std::string aclTime = "180", shortcutName = "F6", redialTime = "30";
    std::vector<std::string> warnings;
};

// HTTP that records form posts and answers them from a script per path ending; nullopt
// stands for a request that failed.
class FakeHttpClient : public platform::HttpClient {
  public:
    struct Post {
        std::string url;
        std::string body;
    };
    // Every GET fails.
    std::optional<std::string> get(const std::string&, const platform::HttpOptions&) override {
        return std::nullopt;
    }
    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const platform::HttpOptions&) override {
        // Each post is recorded before the script is consulted, including those that get a failure
        // reply.
        posts.push_back({url, body});
        // script is searched in key order and the first ending that matches wins; an empty queue
        // gives the default "ok" without trying later endings. E.g. with script["/login"] =
        // {nullopt, "ok"}, the first post to .../login fails and every later one gets "ok".
        for (auto& [ending, replies] : script) {
            if (url.size() < ending.size() ||
                url.compare(url.size() - ending.size(), ending.size(), ending) != 0)
                continue;
            if (replies.empty()) break;
            auto reply = replies.front();
            if (replies.size() > 1) replies.pop_front();  // the last reply stands
            return reply;
        }
        return std::string("ok");
    }
    // Posts whose URL ends with `ending`.
    std::vector<Post> postsTo(const std::string& ending) const {
        // Same suffix test as postForm, in the order the posts were made.
        std::vector<Post> found;
        for (const auto& post : posts)
            if (post.url.size() >= ending.size() &&
                post.url.compare(post.url.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(post);
        return found;
    }

    // A nullopt entry in a queue stands for a failed request.
    std::map<std::string, std::deque<std::optional<std::string>>> script;
    std::vector<Post> posts;
};

// Waits move the simulated clock and deliver the dial's notifications.
class FakeEventPump : public connection::EventPump {
  public:
    FakeEventPump(platform::SimClock& clock, platform::SimDialUp& dialUp)
        : clock_(clock), dialUp_(dialUp) {}
    void processPendingEvents() override {
        ++processed;
        if (onProcess) onProcess();  // what the window would handle meanwhile
    }
    // Each wait is recorded; without a hook it moves the shared clock by the duration and then
    // delivers the dial-up notifications now due, so a step waiting 3 s sees events scheduled up
    // to 3 s ahead.
    void WaitResponsive(std::chrono::milliseconds duration) override {
        waits.push_back(duration);
        // With a hook set neither the clock nor the dial-up stack is touched here; the hook must
        // move them itself.
        if (waitHook) return waitHook(duration);
        clock_.advance(duration);
        dialUp_.deliverDue();
    }
    int processed = 0;
    std::function<void()> onProcess;
    std::vector<std::chrono::milliseconds> waits;
    // Replaces the plain clock move (a loop that also fires timers meanwhile).
    std::function<void(std::chrono::milliseconds)> waitHook;

  private:
    // References to the harness's clock and dial-up stack, which must outlive the pump.
    platform::SimClock& clock_;
    platform::SimDialUp& dialUp_;
};

// Everything a connection controller needs, on simulated ports. The HTTP client is the
// fake unless one is given.
struct ConnectionHarness {
    // Members are built in declaration order, not initialiser order: fakeHttp precedes http,
    // registry, settings and client precede store, and clock precedes dialUp and events, so each
    // reference bound here is to a built object. A given httpClient must outlive the harness;
    // fakeHttp then gets no requests. The fixed seed gives the same random sequence on every run.
    explicit ConnectionHarness(platform::HttpClient* httpClient = nullptr,
                               bool dialParametersKey = true)
        : http(httpClient ? *httpClient : fakeHttp),
          store(registry, settings, client.UiLanguage),
          network(routeTable, dnsConfig, 8),
          dialUp(clock),
          events(clock, dialUp),
          random(20260309) {
        ensureCoreApplication();
        // The route table and the adapter are filled, and serviceIp assigned, before
        // network.initialise is called with that address.
        platform::fillDemoNetwork(routeTable);
        dnsConfig.setAdapter("eth0", {"192.168.1.1", ""});
        client.serviceIp = "198.51.100.10";  // routes go to the in-memory table only
        network.initialise(0, client.serviceIp);
        // The remaining client fields describe a signed-in demo account; store was built from
        // client.UiLanguage before this line sets it to 1.
        client.UiLanguage = 1;
        client.userName = "demo";
        client.password = "demo123";
        client.primaryHost = "127.0.0.1:8006";
        client.publicIp = "203.0.113.7";
        client.statusReportInterval = "60000";
        client.accountInfo = "valid until 2027";
        // With dialParametersKey false the flag is never written, for tests of a machine without
        // it.
        if (dialParametersKey)
            registry.writeFlag(platform::RegistryRoot::LocalMachine,
                               connection::L2tpSetup::kParametersKey, "ProhibitIpSec", 1);
        // The controller is emplaced last, in the body, so it is built from members the lines
        // above have already set up.
        controller.emplace(connection::ConnectionRecords{client, settings, store, options, network},
                           connection::ConnectionPorts{dialUp, http, registry, services, browser,
                                                       dialogs, resolver, clock, random, events},
                           view);
        // Each auto-change tick only increments autoChangeTicks, so a test can count them.
        controller->setAutoChangeTick([this] { ++autoChangeTicks; });
    }

    // Moves the clock and delivers what the dial-up stack reports meanwhile.
    void advance(std::chrono::milliseconds step) {
        // The same clock move and delivery as a pump wait without a hook, but not recorded in
        // events.waits.
        clock.advance(step);
        dialUp.deliverDue();
    }
    // Lines in one area: "name=value" pairs.
    void setLines(const std::string& document) { client.lineList.load(document); }
    // The constructor always emplaces the controller, so this dereference holds for the harness's
    // whole life.
    connection::ConnectionController& c() { return *controller; }
    connection::ConnectionState& state() { return controller->state(); }

    service::ClientState client;
    settings::ClientSettings settings;
    platform::MemoryRegistry registry;
    FakeHttpClient fakeHttp;
    // Either fakeHttp or the client given to the constructor.
    platform::HttpClient& http;
    FakeOptionsView options;
    settings::SettingsStore store;
    platform::MemoryRouteTable routeTable;
    platform::MemoryDnsConfig dnsConfig;
    netconfig::NetworkConfigurator network;
    platform::SimClock clock;
    platform::SimDialUp dialUp;
    platform::SimServices services;
    platform::SimBrowserData browser;
    platform::RecordingDialogs dialogs;
    platform::SimHostResolver resolver;
    FakeEventPump events;
    platform::TwisterRandom random;
    FakeConnectionView view;
    // optional so the controller can be built in the constructor's body after the other members.
    std::optional<connection::ConnectionController> controller;
    int autoChangeTicks = 0;
};

}  // namespace norvak::test
