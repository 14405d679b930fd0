/*
 * Builds a logged-in client and its main window for tests without going through the login: MainRig
 * starts the backend, installs a simulated pinger, route table and DNS, fills the ClientState as a
 * login would, and loads the line list. open() then builds the Tfrmmain and runs its one-time
 * initialisation by hand, so tests can act on it at once. The rig's helpers read back what the
 * window saved in the registry and what the dialogs showed. waitUntil pumps the Qt event loop for
 * tests that have to wait on background work.
 */
#pragma once

// Shared by the main window tests: a logged-in client on the stand-in backend
// (in-process, ephemeral loopback ports) with its line list, an in-memory registry,
// recording dialogs, a scripted pinger and the demo's in-memory network; the main window
// built on them without the login, its one-time initialisation run by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <chrono>
#include <functional>
#include <memory>

#include "devbackend/server/control_client.h"
#include "devbackend/server/dev_backend.h"
#include "lines/line_tree_model.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/platform.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/recording_shell.h"
#include "platform/sim/sim_pinger.h"
#include "service/client_state.h"
#include "support/qt_application.h"
#include "support/simulated_ports.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/ui_context.h"

namespace norvak::test {

// Three areas; the first has the search example's lines, the third seven lines.
inline constexpr const char* kMainTestData = R"({
  "accounts": [{"user": "demo", "password": "demo123", "info": "有效期至2027-12-31"}],
  "areas": [
    {"name": "A区", "lines": [
      {"name": "HK-1", "address": "127.0.1.1", "onlinerate": "98%"},
      {"name": "hk-2", "address": "127.0.1.2", "onlinerate": "95%"},
      {"name": "JP-1", "address": "127.0.1.3", "onlinerate": "90%"}]},
    {"name": "B区", "lines": [
      {"name": "B-1", "address": "127.0.2.1", "onlinerate": "97%"},
      {"name": "B-2", "address": "127.0.2.2", "onlinerate": "88%"}]},
    {"name": "C区", "lines": [
      {"name": "C-0", "address": "127.0.3.1"}, {"name": "C-1", "address": "127.0.3.2"},
      {"name": "C-2", "address": "127.0.3.3"}, {"name": "C-3", "address": "127.0.3.4"},
      {"name": "C-4", "address": "127.0.3.5"}, {"name": "C-5", "address": "127.0.3.6"},
      {"name": "C-6", "address": "127.0.3.7"}]}
  ]
})";

// Members are built in order: data before backend, and ports before context; the window is
// declared last, so it is destroyed first, while the context and the state it refers to still
// exist.
struct MainRig {
    TempDir dir;
    // Kept as a member so that the constructor can build the default line list from data.areas.
    devbackend::BackendData data = devbackend::parseBackendData(kMainTestData);
    devbackend::DevBackend backend{data, devbackend::BackendPorts{0, 0, 0, 0}};
    std::unique_ptr<devbackend::BackendControl> control;
    platform::CurlHttpClient http;
    platform::MemoryRegistry registry;
    platform::FileKeySecretBox secrets{dir.file("secret.key")};
    platform::RecordingDialogs dialogs;
    platform::RecordingShell shell;
    platform::SimPinger* pinger = nullptr;  // owned by ports
    platform::Platform ports;
    service::ClientState state;
    std::unique_ptr<ui::UiContext> context;
    std::unique_ptr<ui::Tfrmmain> window;

    // A logged-in client whose line list is `document` (the backend's own by default).
    explicit MainRig(const std::string* document = nullptr) {
        // The backend is started before control connects to its control port and before its
        // endpoints are copied into the context.
        backend.start();
        control = std::make_unique<devbackend::BackendControl>("127.0.0.1", backend.controlPort());
        auto sim = std::make_unique<platform::SimPinger>();
        // The raw pointer lets tests script the pinger after ownership moves into ports.
        pinger = sim.get();
        ports.pinger = std::move(sim);
        auto routes = std::make_unique<platform::MemoryRouteTable>();
        platform::fillDemoNetwork(*routes);
        ports.routes = std::move(routes);
        auto dns = std::make_unique<platform::MemoryDnsConfig>();
        platform::fillDemoDns(*dns);
        ports.dns = std::move(dns);
        context = std::make_unique<ui::UiContext>(ui::UiContext{
            state, registry, http, dialogs, shell, secrets, backend.endpoints(), {}, {}});
        addSimulatedPorts(ports);
        context->ports = &ports;

        // Fills the state as a successful login would: language 1, the demo account's hashes, the
        // check host, and the service IP on loopback.
        state.UiLanguage = 1;
        state.loggedIn = true;
        state.userName = "demo";
        service::deriveLoginHashes(state, "demo", "demo123");
        state.primaryHost = backend.host(devbackend::Role::check);
        state.serviceIp = "127.0.0.1";
        // By default the backend's own three areas become the line list.
        state.lineList.load(document ? *document : devbackend::lineListDocument(data.areas));
    }
    ~MainRig() {
        // Stops a batch test left running, so that its probes end before the window and the pinger
        // are destroyed.
        if (window) window->lines().batchLatency().stopSpeedTest();
    }

    void saveSelection(const char* area, const char* line) {
        const char* key = "SOFTWARE\\norvakredovi";
        // The selection goes under LocalMachine, which is where the window reads and saves it on
        // close.
        registry.writeText(platform::RegistryRoot::LocalMachine, key, "AREACombobox2", area);
        registry.writeText(platform::RegistryRoot::LocalMachine, key, "IPCombobox2", line);
    }
    std::string savedText(platform::RegistryRoot root, const char* key, const char* name) {
        // A missing value reads as "", so absent and empty compare alike; use valueExists to tell
        // them apart.
        return registry.readText(root, key, name).value_or("");
    }

    // The window with its one-time initialisation run (as mainshow does one second after
    // the first showing).
    ui::Tfrmmain& open(bool show = false) {
        // Replaces any window from an earlier call.
        window = std::make_unique<ui::Tfrmmain>(*context);
        if (show) window->show();  // FormShow: mainInitPending "2", mainshow started
        // Set after show(), and also without show, so that mainshowTimer runs its one-time
        // initialisation either way.
        state.mainInitPending = "2";
        window->mainshowTimer();
        return *window;
    }

    std::vector<std::string> treeNames() const {
        std::vector<std::string> names;
        const lines::LineTreeModel& tree = window->lines().lineTree();
        // Names in the tree's row order, which is what search and sort tests compare.
        for (int row = 0; row < tree.lineCount(); ++row) names.emplace_back(tree.line(row).name());
        return names;
    }
    std::vector<std::string> shownTexts(platform::RecordingDialogs::Kind kind) const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs.shown)
            if (shown.kind == kind) texts.push_back(shown.text);
        return texts;
    }
};

// Processes events until `done` holds or `limit` passes.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    // The deadline is fixed once; done is checked before each round of at most 10 ms of events, so
    // a condition already true returns at once and a timeout returns false.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace norvak::test
