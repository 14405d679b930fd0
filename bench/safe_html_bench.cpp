// Hostile pages up to the page size cap: cut to their safe form (4 MiB of nested table
// cells, and a 4 MiB page of ordinary markup for comparison), and loaded into the notice
// window's HTML view: the longest stall of the window's thread while each kind of page is
// downloaded, cut, shown and laid out to its end.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "ui/html_view.h"
#include "util/safe_html.h"

namespace {

constexpr std::size_t kPageBytes = 4 * 1024 * 1024;

std::string repeatedTo(const std::string& unit, std::size_t bytes) {
    std::string page;
    page.reserve(bytes);
    while (page.size() + unit.size() <= bytes) page += unit;
    return page;
}

const std::string kNestedCells = "<table><tr><td>";
const std::string kOrdinaryMarkup =
    "<p align=center><font color=red>新闻 news</font> <a href=\"/n/1.htm\">more</a>"
    "<img src=\"img/a.png\" width=20></p>\n";

void CutNestedCells(benchmark::State& state) {
    // "<table><tr><td>" x ~280,000 (200,000 cells and more), never closed.
    const std::string page = repeatedTo(kNestedCells, kPageBytes);
    for (auto _ : state) {
        auto safe = norvak::util::cutToSafeHtml(page, "http://127.0.0.1:8006/top.htm");
        benchmark::DoNotOptimize(safe.html.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(CutNestedCells)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void CutOrdinaryMarkup(benchmark::State& state) {
    const std::string page = repeatedTo(kOrdinaryMarkup, kPageBytes);
    for (auto _ : state) {
        auto safe = norvak::util::cutToSafeHtml(page, "http://127.0.0.1:8006/top.htm");
        benchmark::DoNotOptimize(safe.html.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(CutOrdinaryMarkup)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

QApplication& application() {
    static int argc = 1;
    static char name[] = "safe_html_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// Serves one page on loopback.
struct PageServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    explicit PageServer(std::string page) {
        server.Get("/page.htm",
                   [page = std::move(page)](const httplib::Request&, httplib::Response& out) {
                       out.set_content(page, "text/html; charset=utf-8");
                   });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~PageServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/page.htm"; }
};

// A 4 MiB page loaded from loopback into a view of the notice window's size, as the
// windows load their pages: the longest time the window's thread goes without running a
// 5 ms probe timer, from the navigation until the page is shown, laid out to its end (what
// scrolling to its end costs) and painted. Each iteration's longest stall is its time.
void LoadInView(benchmark::State& state, const std::string& prefix, const std::string& unit) {
    application();
    PageServer server(prefix + repeatedTo(unit, kPageBytes - prefix.size()));
    norvak::ui::HtmlView view;
    view.resize(211, 323);
    view.show();
    qint64 longest = 0;
    for (auto _ : state) {
        view.clear();
        QApplication::processEvents();
        QEventLoop loop;
        QTimer probe;
        QElapsedTimer sinceTick;
        qint64 iterationLongest = 0;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            iterationLongest = std::max(iterationLongest, sinceTick.restart() - 5);
        });
        bool shown = false;
        auto loaded = QObject::connect(&view, &norvak::ui::HtmlView::pageLoaded, [&](bool ok) {
            shown = ok;
            benchmark::DoNotOptimize(view.document()->documentLayout()->documentSize());
            view.viewport()->repaint();
            QTimer::singleShot(20, &loop, &QEventLoop::quit);  // a few ticks after the end
        });
        view.navigate(server.url());
        sinceTick.start();
        probe.start();
        loop.exec();
        QObject::disconnect(loaded);
        if (!shown) state.SkipWithError("the page was not shown");
        longest = std::max(longest, iterationLongest);
        state.SetIterationTime(static_cast<double>(iterationLongest) / 1000.0);
    }
    state.counters["longest_stall_ms"] = static_cast<double>(longest);
}

#define NORVAK_PAGE(name, prefix, unit)               \
    BENCHMARK_CAPTURE(LoadInView, name, prefix, unit) \
        ->UseManualTime()                             \
        ->Unit(benchmark::kMillisecond)               \
        ->Iterations(3)                               \
        ->Repetitions(3)                              \
        ->ReportAggregatesOnly(true)

NORVAK_PAGE(NestedCells, std::string(), kNestedCells);
NORVAK_PAGE(CellRows, std::string("<table>"), std::string("<tr><td>cell</td><td>x</td></tr>"));
NORVAK_PAGE(FlatCells, std::string(), std::string("<td>x"));
NORVAK_PAGE(CellsInNestedTable, std::string("<table><tr><td><table>"),
            std::string("<tr><td>news item and more words<td>x"));
NORVAK_PAGE(Words, std::string(), std::string("新闻 news item and more words "));
NORVAK_PAGE(OneWord, std::string(), std::string("a"));
NORVAK_PAGE(Paragraphs, std::string(), std::string("<p>news item</p>"));
NORVAK_PAGE(LineBreaks, std::string(), std::string("news item<br>"));
NORVAK_PAGE(NestedLists, std::string(), std::string("<ul><li>item"));
NORVAK_PAGE(NestedQuotes, std::string(), std::string("<blockquote><div>quote"));
NORVAK_PAGE(OrdinaryMarkup, std::string(), kOrdinaryMarkup);

}  // namespace
