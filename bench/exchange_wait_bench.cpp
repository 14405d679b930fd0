// The longest user-interface stall while a backend exchange waits on a backend that never
// answers (the stand-in backend's "hang" reply, the request ending at its read time-out,
// capped to 1 s here): the post made directly on the user-interface thread, against the
// same post through the exchange runner (worker thread, local event loop).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "devbackend/server/control_client.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/curl_http_client.h"
#include "service/endpoints.h"
#include "service/form_post.h"
#include "ui/exchange_runner.h"

namespace {

using namespace norvak;

constexpr std::chrono::milliseconds kReadLimit{1000};

QApplication& application() {
    static int argc = 1;
    static char name[] = "exchange_wait_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

struct HangingBackend {
    devbackend::DevBackend backend{devbackend::parseBackendData(R"({"accounts": [], "areas": []})"),
                                   devbackend::BackendPorts{0, 0, 0, 0}};
    std::unique_ptr<devbackend::BackendControl> control;
    HangingBackend() {
        backend.start();
        control = std::make_unique<devbackend::BackendControl>("127.0.0.1", backend.controlPort());
        devbackend::ScriptedReply hang;
        hang.exchange = "ipcheck";
        hang.kind = devbackend::ScriptedReply::Kind::hang;
        hang.times = -1;
        control->script(hang);
    }
};

// One ipcheck post per iteration, started from the event loop as a click would start it;
// a 5 ms probe timer measures the longest gap between its ticks.
void measure(benchmark::State& state, platform::HttpClient& http, const std::string& host) {
    qint64 longestStall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer probe;
        QElapsedTimer sinceTick;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { longestStall = std::max(longestStall, sinceTick.restart() - 5); });
        QTimer::singleShot(0, &loop, [&] {
            service::tryPostForm(http, host, service::paths::kIpCheck, {{"serverip", "1.2.3.4"}},
                                 kReadLimit);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);  // a few ticks after the end
        });
        sinceTick.start();
        probe.start();
        loop.exec();
    }
    state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
}

void BM_HangingPostOnTheUiThread(benchmark::State& state) {
    application();
    HangingBackend backend;
    platform::CurlHttpClient http;
    measure(state, http, backend.backend.host(devbackend::Role::check));
}
BENCHMARK(BM_HangingPostOnTheUiThread)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HangingPostThroughTheRunner(benchmark::State& state) {
    application();
    HangingBackend backend;
    ui::ExchangeRunner runner;
    auto http = ui::responsiveHttp(std::make_shared<platform::CurlHttpClient>(), runner);
    measure(state, *http, backend.backend.host(devbackend::Role::check));
}
BENCHMARK(BM_HangingPostThroughTheRunner)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
