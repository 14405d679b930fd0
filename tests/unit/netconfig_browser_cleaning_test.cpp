// The cleaning before a connection or a line change: cookies, then the cache; the browsers
// that kept their cookies named once, in the interface's language; a failure stops it.
#include <gtest/gtest.h>

#include "netconfig/browser_cleaning.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/sim_browser_data.h"
#include "settings/languages.h"

namespace norvak::netconfig {
namespace {

using platform::RecordingDialogs;
using platform::SimBrowserData;

// Each language case has two browsers running, so cookies are left behind. Exactly one balloon
// must name both browsers, in order, with that language's application title as caption. Both steps
// still run and the result stays true, so kept cookies do not count as a failure.
TEST(BrowserCleaning, RunningBrowsersAreNamedOnceInTheInterfaceLanguage) {
    const std::string chinese =
        "正在运行的浏览器保留了 Cookies：Firefox、Chromium。关闭这些浏览器后，下次连接或换线时即可"
        "清除。";
    const struct {
        int language;
        std::string text;
    } cases[] = {
        {settings::kLanguageSimplified, chinese},
        {settings::kLanguageEnglish,
         "Running browsers kept their cookies: Firefox, Chromium. Close them, and the next "
         "connection or line change clears them."},
        {settings::kLanguageTraditional, settings::ToTraditional(chinese)},
    };
    for (const auto& c : cases) {
        // The loop body serves all three cases, so the trace tags any failure with the language
        // number.
        SCOPED_TRACE(c.language);
        SimBrowserData data;
        data.runningBrowsers = {"Firefox", "Chromium"};
        RecordingDialogs dialogs;
        EXPECT_TRUE(cleanBrowserData(data, dialogs, c.language));
        EXPECT_EQ(data.calls, (std::vector<std::string>{"cookies", "cache"}));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, RecordingDialogs::Kind::balloon);
        EXPECT_EQ(dialogs.shown[0].caption, settings::applicationTitle(c.language));
        EXPECT_EQ(dialogs.shown[0].text, c.text);
    }
}

// The cases trace the order of the steps. When everything clears, no message appears. A cookie
// failure returns false before the cache step and shows no balloon, even with a browser running. A
// cache failure after the cookies were cleared still shows the one balloon for the running
// browser, then returns false.
TEST(BrowserCleaning, SaysNothingWhenEveryCookieWentAndStopsAtAFailure) {
    const struct {
        const char* name;
        bool failCookies, failCache;
        std::vector<std::string> running;
        bool result;
        std::vector<std::string> calls;
        std::size_t told;
    } cases[] = {
        {"all cleared", false, false, {}, true, {"cookies", "cache"}, 0},
        {"cookies fail", true, false, {"Firefox"}, false, {"cookies"}, 0},
        {"cache fails", false, true, {"Firefox"}, false, {"cookies", "cache"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimBrowserData data;
        // A fresh data object and dialog recorder per case keep recorded calls and dialogs from
        // carrying into the next case.
        data.failCookies = c.failCookies;
        data.failCache = c.failCache;
        data.runningBrowsers = c.running;
        RecordingDialogs dialogs;
        EXPECT_EQ(cleanBrowserData(data, dialogs, settings::kLanguageSimplified), c.result);
        EXPECT_EQ(data.calls, c.calls);
        EXPECT_EQ(dialogs.shown.size(), c.told);
    }
}

}  // namespace
}  // namespace norvak::netconfig
