// The Shell port hands a web address to the opener program as one argument, never
// through a shell, and refuses anything that is not an http or https URL.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/xdg_shell.h"
#include "support/temp_dir.h"

namespace norvak::test {
namespace {

std::string waitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(XdgShell, PassesTheAddressAsOneArgument) {
    TempDir dir;
    const auto out = dir.file("opened");
    // The stand-in opener writes its first argument to a file.
    platform::XdgShell shell({"/bin/sh", "-c", "printf '%s' \"$1\" > " + out.string(), "opener"});
    const std::string url = "http://127.0.0.1:8006/a?b=1&c=$(touch%20x);d";
    ASSERT_TRUE(shell.openUrl(url));
    EXPECT_EQ(waitForFile(out), url);
}

TEST(XdgShell, RefusesWhatIsNotAWebAddress) {
    TempDir dir;
    const auto out = dir.file("opened");
    platform::XdgShell shell({"/bin/sh", "-c", "printf '%s' \"$1\" > " + out.string(), "opener"});
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "http://",
                            "http:///path", "http://host/a b", "--help", "HTTP://upper"}) {
        EXPECT_FALSE(shell.openUrl(url)) << url;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace norvak::test
