// Browser data cleaning as the line change runs it on the user-interface thread: a
// Firefox-family profile with 10,000 cookies and 5,000 cache files, cookies then cache.
// The whole call is the time the window is blocked (target: under 200 ms).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/browser_data_linux.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCookies = 10000;
constexpr int kCacheFiles = 5000;

// The scratch home is named after this process's id, so separate runs of the benchmark each get
// their own directory.
fs::path benchHome() {
    return fs::temp_directory_path() / ("norvak-browser-bench-" + std::to_string(::getpid()));
}

// Builds a profile that profiles.ini locates relative to the root: 10,000 cookie rows in
// cookies.sqlite and 5,000 cache entry files of 2,048 bytes each.
void fillProfile(const fs::path& home) {
    const fs::path root = home / ".mozilla" / "firefox";
    fs::create_directories(root / "bench.default");
    std::ofstream(root / "profiles.ini")
        << "[Profile0]\nName=bench\nIsRelative=1\nPath=bench.default\n";
    sqlite3* db = nullptr;
    sqlite3_open((root / "bench.default" / "cookies.sqlite").c_str(), &db);
    // The trailing BEGIN opens one transaction, which the COMMIT after the loop closes, so the
    // inserts are not committed one by one.
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS moz_cookies (id INTEGER PRIMARY KEY, host TEXT, "
                 "name TEXT, value TEXT, expiry INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO moz_cookies (host, name, value, expiry) VALUES (?1, ?2, ?3, ?4)", -1,
        &insert, nullptr);
    for (int i = 0; i < kCookies; ++i) {
        // i % 700 spreads the cookies over 700 hosts. For example, i = 1405 gives .site5.example.
        const std::string host = ".site" + std::to_string(i % 700) + ".example";
        const std::string name = "cookie" + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, because host and name go out of scope each
        // pass. The constant literal below can be SQLITE_STATIC.
        sqlite3_bind_text(insert, 1, host.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "0123456789abcdef0123456789abcdef", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 4, 1900000000 + i);
        sqlite3_step(insert);
        // Resetting the statement lets it be bound and stepped again for the next row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // Firefox's cache2 layout: entries/ with one file per cached URL.
    const fs::path entries =
        home / ".cache" / "mozilla" / "firefox" / "bench.default" / "cache2" / "entries";
    fs::create_directories(entries);
    const std::string body(2048, 'x');
    for (int i = 0; i < kCacheFiles; ++i)
        std::ofstream(entries / ("E" + std::to_string(100000 + i))) << body;
}

void CleanProfile(benchmark::State& state) {
    const fs::path home = benchHome();
    norvak::platform::LinuxBrowserData data(home, "", "");
    // The profile is refilled with timing paused, so only the two clears are timed. The && skips
    // the cache clear when the cookie clear returns false.
    for (auto _ : state) {
        state.PauseTiming();
        fillProfile(home);
        state.ResumeTiming();
        const bool ok = data.clearCookieFiles() && data.clearUrlCache();
        benchmark::DoNotOptimize(ok);
    }
    fs::remove_all(home);
}
// Each of the 3 repetitions runs 5 timed iterations.
BENCHMARK(CleanProfile)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace
