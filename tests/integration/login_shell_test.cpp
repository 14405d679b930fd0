// The Shell port hands a web address to the opener program as one argument, never
// through a shell, and refuses anything that is not an http or https URL.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/xdg_shell.h"
#include "support/temp_dir.h"

namespace norvak::test {
namespace {

// The stand-in opener appends its first argument as one line to `log`; the append lands
// whole, so a line that is there is complete.
std::vector<std::string> opener(const std::filesystem::path& log) {
    return {"/bin/sh", "-c", "printf '%s\\n' \"$1\" >> " + log.string(), "opener"};
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the log holds `count` lines; the deadline only matters when it fails.
std::vector<std::string> waitForLines(const std::filesystem::path& log, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> lines = readLines(log);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lines = readLines(log);
    }
    return lines;
}

TEST(XdgShell, PassesTheAddressAsOneArgument) {
    TempDir dir;
    const auto log = dir.file("opened");
    platform::XdgShell shell(opener(log));
    const std::string url = "http://127.0.0.1:8006/a?b=1&c=$(touch%20x);d";
    ASSERT_TRUE(shell.openUrl(url));
    EXPECT_EQ(waitForLines(log, 1), std::vector<std::string>{url});
}

TEST(XdgShell, RefusesWhatIsNotAWebAddress) {
    TempDir dir;
    const auto log = dir.file("opened");
    platform::XdgShell shell(opener(log));
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "http://",
                            "http:///path", "http://host/a b", "--help", "HTTP://upper"}) {
        EXPECT_FALSE(shell.openUrl(url)) << url;
    }
    // Only the accepted address that follows reaches the opener.
    const std::string accepted = "https://example.invalid/ok";
    ASSERT_TRUE(shell.openUrl(accepted));
    EXPECT_EQ(waitForLines(log, 1), std::vector<std::string>{accepted});
}

}  // namespace
}  // namespace norvak::test
