// The line tree of the shown main window (offscreen) with 10,000 lines in one area:
// an area click that fills the tree and both selectors, and a header click that sorts the
// measured lines by delay, each including the repaint of the tree (target: under 20 ms).
// An area of 10,000 and of 100,000 lines filled, sorted and shown (target at 100,000:
// under 100 ms, linear in the count). The area bar with 100,000 areas: built and shown,
// alone and through the window's area list build (target: under 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeView>
#include <random>

#include "devbackend/scramble/scrambler.h"
#include "lines/line_list_controller.h"
#include "lines/line_tree_model.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/platform.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/memory_route_table.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/recording_shell.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_host_resolver.h"
#include "platform/sim/sim_pinger.h"
#include "platform/sim/sim_services.h"
#include "service/client_state.h"
#include "ui/area_bar.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/ui_context.h"

namespace {

using namespace norvak;
constexpr int kLines = 10000;

QApplication& application() {
    static int argc = 3;
    static char name[] = "main_window_bench";
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platformOption, offscreen, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A shown main window whose second area holds `lines` lines, after `extraAreas` areas of
// one line each.
struct Window {
    platform::CurlHttpClient http;
    platform::MemoryRegistry registry;
    platform::FileKeySecretBox secrets{"/nonexistent/norvak-bench.key"};
    platform::RecordingDialogs dialogs;
    platform::RecordingShell shell;
    platform::Platform ports;
    service::ClientState state;
    std::unique_ptr<ui::UiContext> context;
    std::unique_ptr<ui::Tfrmmain> window;

    explicit Window(int lines = kLines, int extraAreas = 0) {
        application();
        ports.pinger = std::make_unique<platform::SimPinger>();
        ports.routes = std::make_unique<platform::MemoryRouteTable>();
        ports.dns = std::make_unique<platform::MemoryDnsConfig>();
        ports.clock = std::make_unique<platform::SystemClock>();
        ports.random = std::make_unique<platform::TwisterRandom>();
        ports.hostResolver = std::make_unique<platform::SimHostResolver>();
        ports.dialUp = std::make_unique<platform::SimDialUp>(*ports.clock);
        ports.services = std::make_unique<platform::SimServices>();
        ports.browserData = std::make_unique<platform::SimBrowserData>();
        const std::string address = devbackend::scrambleLineAddress("127.0.0.1");
        std::string document = "[Small]\nS-1=" + address + ",98%,1,1|0,\n[Large]\n";
        for (int i = 0; i < lines; ++i)
            document += "Line-" + std::to_string(i) + "=" + address + ",98%,1,1|0,\n";
        for (int i = 0; i < extraAreas; ++i)
            document += "[Area-" + std::to_string(i) + "]\nA-" + std::to_string(i) + "=" + address +
                        ",98%,1,1|0,\n";
        state.lineList.load(document);
        state.loggedIn = true;
        context = std::make_unique<ui::UiContext>(
            ui::UiContext{state, registry, http, dialogs, shell, secrets, {}, {}, {}});
        context->ports = &ports;
        window = std::make_unique<ui::Tfrmmain>(*context);
        if (extraAreas == 0) window->lines().lineList().initialiseView();
        window->show();
        QApplication::processEvents();
    }
    void repaintTree() { window->lines().vt1->viewport()->repaint(); }
};

void BM_WindowAreaClick(benchmark::State& state) {
    Window w;
    for (auto _ : state) {
        w.window->lines().areaClick(0);
        w.window->lines().areaClick(1);  // the 10,000-line area
        w.repaintTree();
        benchmark::DoNotOptimize(w.window->lines().lineTree().lineCount());
    }
    state.counters["lines"] = w.window->lines().lineTree().lineCount();
    state.counters["selector_items"] = w.window->lines().IPAddrTxt->count();
}
BENCHMARK(BM_WindowAreaClick)->Unit(benchmark::kMillisecond);

void BM_WindowHeaderSortByDelay(benchmark::State& state) {
    Window w;
    w.window->lines().areaClick(1);
    std::mt19937 random(7);
    lines::LineTreeModel& tree = w.window->lines().lineTree();
    for (int row = 0; row < tree.lineCount(); ++row) {
        const unsigned draw = random() % 100;
        tree.setDelay(row,
                      draw < 10   ? "NA"
                      : draw < 15 ? "禁ping"
                                  : std::to_string(random() % 600),
                      false);
    }
    for (auto _ : state) {
        w.window->lines().vt1HeaderClick(lines::kDelayColumn);
        w.repaintTree();
        benchmark::DoNotOptimize(tree.line(0).delay());
    }
}
BENCHMARK(BM_WindowHeaderSortByDelay)->Unit(benchmark::kMillisecond);

void BM_WindowAreaFillSortShow(benchmark::State& state) {
    Window w(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        w.window->lines().areaClick(1);
        w.window->lines().lineTree().sortBy(lines::kDelayColumn, true);
        w.repaintTree();
        benchmark::DoNotOptimize(w.window->lines().lineTree().lineCount());
    }
    state.counters["lines"] = w.window->lines().lineTree().lineCount();
}
BENCHMARK(BM_WindowAreaFillSortShow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The area bar alone: 100,000 titles set and the bar repainted.
void BM_AreaBar100000Titles(benchmark::State& state) {
    application();
    std::vector<std::string> titles;
    for (int i = 0; i < 100000; ++i) titles.push_back("区域-" + std::to_string(i));
    ui::AreaBar bar;
    bar.resize(102, 482);
    bar.show();
    QApplication::processEvents();
    for (auto _ : state) {
        bar.clearTitles();
        bar.setTitles(titles);
        bar.setTitleStyle(0, ui::AreaBar::Style::BoldGreen);
        bar.viewport()->repaint();
        benchmark::DoNotOptimize(bar.titleCount());
    }
}
BENCHMARK(BM_AreaBar100000Titles)->Unit(benchmark::kMillisecond);

// The window's area list build over a line list of 100,000 areas: the hidden area
// selector, the area bar and the first area's lines, the bar repainted.
void BM_WindowAreaList100000Areas(benchmark::State& state) {
    Window w(1, 100000);
    for (auto _ : state) {
        w.window->lines().lineList().initialiseView();
        w.window->lines().sb->viewport()->repaint();
        benchmark::DoNotOptimize(w.window->lines().sb->titleCount());
    }
    state.counters["areas"] = w.window->lines().sb->titleCount();
}
BENCHMARK(BM_WindowAreaList100000Areas)->Unit(benchmark::kMillisecond);

}  // namespace
