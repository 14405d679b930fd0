#pragma once

// Shared by the window tests that log in through the login window: the main window on
// simulated dial-up, routes, DNS, clock and services, with real HTTP to the stand-in
// backend (in-process, loopback) and an in-memory registry in which mode two was already
// set up on this computer (no first-use restart of services).
#include <QApplication>
#include <memory>

#include "connection/l2tp_setup.h"
#include "devbackend/server/control_client.h"
#include "devbackend/server/dev_backend.h"
#include "integration/login_fixture.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/recording_shell.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_host_resolver.h"
#include "platform/sim/sim_pinger.h"
#include "platform/sim/sim_services.h"
#include "service/client_state.h"
#include "support/temp_dir.h"
#include "ui/exchange_runner.h"
#include "ui/instance_channel.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/ui_context.h"

namespace norvak::test {

struct SimWindowRig {
    TempDir dir;
    devbackend::DevBackend backend;
    platform::CurlHttpClient http;
    platform::MemoryRegistry registry;
    platform::FileKeySecretBox secrets{dir.file("secret.key")};
    platform::RecordingDialogs dialogs;
    platform::RecordingShell shell;
    service::ClientState state;
    platform::Platform ports;
    platform::SimClock* clock = nullptr;           // owned by ports
    platform::SimDialUp* dialUp = nullptr;         // owned by ports
    std::unique_ptr<ui::InstanceChannel> channel;  // when a test gives the window one
    // When a test runs the requests as the program does: off the user-interface thread,
    // their read time-outs capped.
    CappedTimeoutHttp capped;
    std::unique_ptr<ui::ExchangeRunner> runner;
    std::unique_ptr<platform::HttpClient> responsive;
    std::unique_ptr<ui::UiContext> context;
    std::unique_ptr<ui::Tfrmmain> main;

    // The backend serves `backendData` (its JSON form); the window is opened later.
    explicit SimWindowRig(const char* backendData)
        : backend{devbackend::parseBackendData(backendData), devbackend::BackendPorts{0, 0, 0, 0}} {
        backend.start();
        auto routes = std::make_unique<platform::MemoryRouteTable>();
        platform::fillDemoNetwork(*routes);
        auto dns = std::make_unique<platform::MemoryDnsConfig>();
        platform::fillDemoDns(*dns);
        ports.routes = std::move(routes);
        ports.dns = std::move(dns);
        ports.pinger = std::make_unique<platform::SimPinger>();
        auto simClock = std::make_unique<platform::SimClock>();
        clock = simClock.get();
        ports.clock = std::move(simClock);
        ports.random = std::make_unique<platform::TwisterRandom>(20260309);
        ports.hostResolver = std::make_unique<platform::SimHostResolver>();
        auto simDialUp = std::make_unique<platform::SimDialUp>(*clock);
        dialUp = simDialUp.get();
        ports.dialUp = std::move(simDialUp);
        ports.services = std::make_unique<platform::SimServices>();
        ports.browserData = std::make_unique<platform::SimBrowserData>();
        registry.writeFlag(platform::RegistryRoot::LocalMachine,
                           connection::L2tpSetup::kParametersKey, "ProhibitIpSec", 1);
    }

    // The requests of the windows opened later go through an exchange runner, each read
    // time-out at most `cap`.
    void runExchangesAsTheProgramDoes(std::chrono::milliseconds cap) {
        capped.capReadTimeouts(cap);
        runner = std::make_unique<ui::ExchangeRunner>();
        responsive = ui::responsiveHttp(
            std::shared_ptr<platform::HttpClient>(&capped, [](platform::HttpClient*) {}), *runner);
    }

    // The windows' context on the rig's ports and settings as they are now.
    void makeContext() {
        context = std::make_unique<ui::UiContext>(ui::UiContext{state,
                                                                registry,
                                                                responsive ? *responsive : http,
                                                                dialogs,
                                                                shell,
                                                                secrets,
                                                                backend.endpoints(),
                                                                {},
                                                                {}});
        context->ports = &ports;
        context->instance = channel.get();
        context->exchanges = runner.get();
    }

    // The main window on the rig's ports and settings as they are now.
    void openWindow() {
        makeContext();
        main = std::make_unique<ui::Tfrmmain>(*context);
    }

    devbackend::BackendControl control() const {
        return devbackend::BackendControl("127.0.0.1", backend.controlPort());
    }

    // FormCreate with the login typed into the login window; then the first showing and
    // the one-time initialisation.
    void logIn() {
        whenReady([] {
            auto* login = qobject_cast<ui::Tfrmlogin*>(QApplication::activeModalWidget());
            if (!login) return false;
            login->edt_user->setText("demo");
            login->edt_pass->setText("demo123");
            login->btn_login->click();
            return true;
        });
        ASSERT_TRUE(main->FormCreate());
        main->show();
        main->mainshowTimer();
    }
};

}  // namespace norvak::test
