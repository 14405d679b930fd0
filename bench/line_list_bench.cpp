// Line list of 200 areas x 100 lines: parse the document, then one area's records.
#include <benchmark/benchmark.h>

#include "devbackend/scramble/scrambler.h"
#include "service/line_list.h"
#include "service/line_record.h"

namespace {

std::string makeLineList() {
    std::string text;
    for (int area = 0; area < 200; ++area) {
        text += "[Area " + std::to_string(area) + "]\n";
        for (int line = 0; line < 100; ++line) {
            std::string address = "10." + std::to_string(area) + ".0." + std::to_string(line);
            text += "line-" + std::to_string(area) + "-" + std::to_string(line) + "=" +
                    norvak::devbackend::scrambleLineAddress(address) + ",98%,1,1|0,\n";
        }
    }
    return text;
}

// The text is built once, on the first call, and shared by both benchmarks, so building it is
// never timed.
const std::string& lineList() {
    static const std::string text = makeLineList();
    return text;
}

void ParseDocument(benchmark::State& state) {
    for (auto _ : state) {
        norvak::service::LineListDocument doc(lineList());
        benchmark::DoNotOptimize(doc.areas().data());
    }
}
BENCHMARK(ParseDocument)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void ParseOneArea(benchmark::State& state) {
    // The document is parsed once, outside the loop, so only the per-entry parsing of one area's
    // 100 entries is timed. Index 123 is valid because the list has 200 areas.
    norvak::service::LineListDocument doc(lineList());
    const auto& area = doc.areas()[123];
    for (auto _ : state) {
        std::vector<norvak::service::ps> records;
        records.reserve(area.entries.size());
        for (const auto& entry : area.entries)
            records.push_back(norvak::service::ParseLineValue(entry.name, entry.value));
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(ParseOneArea)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
