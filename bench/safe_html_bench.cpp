// Cutting hostile pages to their safe form: 4 MiB of nested table cells, and a 4 MiB page
// of ordinary markup for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "util/safe_html.h"

namespace {

constexpr std::size_t kPageBytes = 4 * 1024 * 1024;

std::string repeatedTo(const std::string& unit, std::size_t bytes) {
    std::string page;
    page.reserve(bytes);
    while (page.size() + unit.size() <= bytes) page += unit;
    return page;
}

void CutNestedCells(benchmark::State& state) {
    // "<table><tr><td>" x ~280,000 (200,000 cells and more), never closed.
    const std::string page = repeatedTo("<table><tr><td>", kPageBytes);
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
    const std::string page = repeatedTo(
        "<p align=center><font color=red>新闻 news</font> <a href=\"/n/1.htm\">more</a>"
        "<img src=\"img/a.png\" width=20></p>\n",
        kPageBytes);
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

}  // namespace
