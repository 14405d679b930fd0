// The line tree with 10,000 lines: filling an area from the line list document, and
// filling the tree with measured lines and sorting it by delay (target: under 20 ms); the
// area fill also with 100,000 lines (target: under 100 ms, linear).
// A batch pass over 1,000 loopback lines with real ICMP while a 5 ms probe timer measures
// the user-interface thread's longest stall (target: under 50 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <random>

#include "devbackend/scramble/scrambler.h"
#include "lines/batch_latency_probe.h"
#include "lines/line_list_controller.h"
#include "lines/line_tree_model.h"
#include "platform/linux/pinger_linux.h"
#include "platform/sim/memory_registry.h"
#include "service/client_state.h"
#include "settings/settings_store.h"

namespace {

using namespace norvak;
// The record count for measuredLines and the fill-and-sort benchmark.
constexpr int kLines = 10000;

// A view that discards everything the controller shows. It keeps only the area index, so areaIndex
// returns whatever the controller last set.
class NullView : public lines::LineListView {
  public:
    void setAreaItems(const std::vector<std::string>&) override {}
    void setAreaIndex(int index) override { area = index; }
    int areaIndex() const override { return area; }
    void setAreaTitles(const std::vector<std::string>&) override {}
    void setAreaTitleStyle(int, lines::AreaTitleStyle) override {}
    void setLineItems(const std::vector<std::string>&) override {}
    void setLineIndex(int) override {}
    int lineIndex() const override { return 0; }
    void focusLineSelector() override {}
    std::string searchText() const override { return {}; }
    void setSearchText(const std::string&) override {}
    int focusedRow() const override { return -1; }
    void setFocusedRow(int) override {}
    void setLineLabel(const std::string&) override {}
    void showInformation(const std::string&) override {}
    void showMessage(const std::string&) override {}
    void copyToClipboard(const std::string&) override {}
    int area = 0;
};

// Delays as a batch test leaves them: mostly numbers, some unmeasured or failed.
std::vector<service::ps> measuredLines() {
    // The fixed seed 7 gives every run the same delays. A draw below 10 gives "NA" (10%), 10 to 14
    // gives the "禁ping" literal (5%), and anything else takes a second draw, giving a number from
    // 0 to 599. For example, a first draw of 12 gives "禁ping".
    std::mt19937 random(7);
    std::vector<service::ps> records(kLines);
    for (int i = 0; i < kLines; ++i) {
        records[i].setName("Line-" + std::to_string(i));
        records[i].setIp("127.0.0.1");
        const unsigned draw = random() % 100;
        records[i].setDelay(draw < 10   ? "NA"
                            : draw < 15 ? "禁ping"
                                        : std::to_string(random() % 600));
    }
    return records;
}

void BM_FillAndSortByDelay(benchmark::State& state) {
    const std::vector<service::ps> records = measuredLines();
    lines::LineTreeModel vt1;
    for (auto _ : state) {
        // The lines are refilled each iteration so every header click sorts a fresh, unsorted
        // copy. DoNotOptimize on the first row's delay keeps the sorted result in use.
        vt1.setLines(records);
        vt1.headerClick(lines::kDelayColumn);
        benchmark::DoNotOptimize(vt1.line(0).delay());
    }
}
BENCHMARK(BM_FillAndSortByDelay)->Unit(benchmark::kMillisecond);

void BM_FillAreaFromDocument(benchmark::State& state) {
    // One area holding state.range(0) lines, all with the same scrambled loopback address, so only
    // the count changes between the two runs.
    std::string document = "[Area]\n";
    const std::string address = devbackend::scrambleLineAddress("127.0.0.1");
    const auto lines = static_cast<int>(state.range(0));
    for (int i = 0; i < lines; ++i) {
        document += "Line-" + std::to_string(i) + "=" + address + ",98%,1,1|0,\n";
    }
    service::ClientState client;
    client.lineList.load(document);
    platform::MemoryRegistry registry;
    settings::ClientSettings settings;
    settings::SettingsStore store(registry, settings, client.UiLanguage);
    lines::LineTreeModel vt1;
    NullView view;
    // The controller's last argument is a callback that always returns false.
    lines::LineListController controller(client, store, vt1, view, [] { return false; });
    for (auto _ : state) {
        // Each iteration times a full refill of the tree from the loaded document, followed by a
        // sort on the delay column.
        controller.FillArea();
        vt1.sortBy(lines::kDelayColumn, true);
        benchmark::DoNotOptimize(vt1.lineCount());
    }
}
// 10,000 and 100,000 lines: the time grows linearly (target at 100,000: under 100 ms).
BENCHMARK(BM_FillAreaFromDocument)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Stores the caption the probe sets so it can read it back. It starts with the probe's idle
// caption literal.
class ButtonView : public lines::BatchLatencyView {
  public:
    std::string btnSpeedCaption() const override { return caption; }
    void setBtnSpeedCaption(const std::string& text) override { caption = text; }
    std::string lineSelectorText() const override { return "Line-0"; }
    void focusLineSelector() override {}
    std::string caption = "批量测速";
};

// A single static QCoreApplication is created on first use; QTimer and QEventLoop need it to run.
// argc and argv are static because Qt requires them to stay valid for the application's lifetime.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "line_tree_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_BatchPassUiStall(benchmark::State& state) {
    application();
    constexpr int kBatchLines = 1000;
    std::vector<service::ps> records(kBatchLines);
    for (int i = 0; i < kBatchLines; ++i) {
        records[i].setName("Line-" + std::to_string(i));
        records[i].setIp("127.0." + std::to_string(10 + i / 250) + "." +
                         std::to_string(1 + i % 250));
        records[i].setDelay("NA");
    }
    lines::LineTreeModel vt1;
    platform::LinuxPinger pinger;
    std::atomic<int> language{0};
    ButtonView view;
    lines::BatchLatencySettings settings;
    settings.pacing = std::chrono::milliseconds(1);  // a whole pass in about a second
    lines::BatchLatencyProbe test(vt1, pinger, language, view, settings);
    qint64 longestStall = 0;
    for (auto _ : state) {
        vt1.setLines(records);
        // Clicking the button starts the pass; the second click, after the loop, comes once every
        // row is measured or the 10 s cap has passed.
        test.btn_speedClick();
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer probe;
        probe.setInterval(5);
        QEventLoop loop;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // The stall is the gap since the previous tick minus the 5 ms interval; for example, a
            // 37 ms gap counts as 32 ms. The loop ends only when no row still reads "NA".
            longestStall = std::max(longestStall, sinceTick.restart() - 5);
            for (int row = 0; row < vt1.lineCount(); ++row) {
                if (vt1.line(row).delay() == "NA") return;
            }
            loop.quit();
        });
        probe.start();
        // Caps the wait at 10 s, so the loop still ends if some row never leaves "NA".
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        test.btn_speedClick();
    }
    // Only one iteration runs, so this is that pass's longest stall.
    state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
}
BENCHMARK(BM_BatchPassUiStall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
