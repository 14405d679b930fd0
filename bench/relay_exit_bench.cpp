// Relay exit matching over large line lists: the time grows with the list's size, not with
// the number of times the pattern repeats a group.
#include <benchmark/benchmark.h>

#include "connection/line_resolution.h"
#include "devbackend/scramble/scrambler.h"
#include "platform/random.h"
#include "service/line_list.h"

namespace {

// `lines` ordinary lines in areas of 1,000, every tenth named for the pattern "HK|Fast&JP".
norvak::service::LineListDocument makeList(int lines) {
    const std::string value = norvak::devbackend::scrambleLineAddress("10.0.0.1") + ",98%,2,1|0,";
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i % 1000 == 0) text += "[Area " + std::to_string(i / 1000) + "]\n";
        text += (i % 10 == 0 ? "HK-Fast-" : "line-") + std::to_string(i) + "=" + value + "\n";
    }
    return norvak::service::LineListDocument(text);
}

void resolveRelay(benchmark::State& state, const std::string& pattern) {
    const auto list = makeList(static_cast<int>(state.range(0)));
    const std::string relay =
        norvak::devbackend::scrambleLineAddress("10.9.9.9") + ",98%,1,1|2," + pattern;
    norvak::platform::TwisterRandom random(1);
    for (auto _ : state) {
        auto line = norvak::connection::resolveLine(list, relay, random);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void TwoGroups(benchmark::State& state) {
    resolveRelay(state, "HK|Fast&JP");
}
void HundredThousandEmptyGroups(benchmark::State& state) {
    resolveRelay(state, std::string(100000, '&'));
}

BENCHMARK(TwoGroups)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(HundredThousandEmptyGroups)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
