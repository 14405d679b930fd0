#pragma once

// Shared by the login window tests: a QApplication for the whole test program, and the
// windows' context on the stand-in backend (in-process, ephemeral loopback ports), an
// in-memory registry and recording dialogs and shell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

#include "devbackend/server/control_client.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/recording_shell.h"
#include "service/client_state.h"
#include "support/qt_application.h"
#include "support/simulated_ports.h"
#include "support/temp_dir.h"
#include "ui/ui_context.h"

namespace norvak::test {

inline constexpr const char* kUiTestData = R"({
  "accounts": [{"user": "demo", "password": "demo123", "info": "有效期至2027-12-31",
                "infoEn": "valid until 2027-12-31"}],
  "areas": [{"name": "香港", "lines": [{"name": "香港-01", "address": "127.0.1.1"}]}]
})";

struct UiRig {
    TempDir dir;
    devbackend::DevBackend backend{devbackend::parseBackendData(kUiTestData),
                                   devbackend::BackendPorts{0, 0, 0, 0}};
    std::unique_ptr<devbackend::BackendControl> control;
    platform::CurlHttpClient http;
    platform::MemoryRegistry registry;
    platform::FileKeySecretBox secrets{dir.file("secret.key")};
    platform::RecordingDialogs dialogs;
    platform::RecordingShell shell;
    platform::Platform ports;
    service::ClientState state;
    std::unique_ptr<ui::UiContext> context;

    UiRig() {
        backend.start();
        control = std::make_unique<devbackend::BackendControl>("127.0.0.1", backend.controlPort());
        context = std::make_unique<ui::UiContext>(ui::UiContext{
            state, registry, http, dialogs, shell, secrets, backend.endpoints(), {}, {}});
        addSimulatedPorts(ports);
        context->ports = &ports;
    }
    void storeText(const char* name, const std::string& value) {
        registry.writeText(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi", name,
                           value);
    }
};

// Runs `step` every 10 ms from the event loop until it returns true (the loops of modal
// windows included); gives up after `limitMs`.
inline void whenReady(std::function<bool()> step, int limitMs = 20000) {
    auto* timer = new QTimer;
    auto started = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, started, limitMs] {
        *started += 10;
        if (step() || *started > limitMs) timer->deleteLater();
    });
    timer->start(10);
}

}  // namespace norvak::test
