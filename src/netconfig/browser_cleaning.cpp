/*
 * Clears browser cookie files, tells the user in a tray balloon which browsers kept their cookies,
 * then clears the URL cache, returning false at the first step that fails.
 */
#include "netconfig/browser_cleaning.h"

#include <chrono>
#include <string>
#include <vector>

#include "netconfig/netconfig_texts.h"
#include "platform/browser_data.h"
#include "platform/dialogs.h"
#include "settings/languages.h"

namespace norvak::netconfig {

namespace {

// The balloon stays up for ten seconds.
constexpr std::chrono::milliseconds kBalloonTime{10000};
constexpr std::string_view kBrowsersField = "{browsers}";

std::string pick(int uiLanguage, const TextPair& text) {
    return settings::PickWording(uiLanguage, text.chinese, text.english);
}

// Joins the names with the language's separator, with none before the first, and puts them where
// {browsers} stands in the message.
void tellBrowsersKeptCookies(const std::vector<std::string>& browsers, platform::Dialogs& dialogs,
                             int uiLanguage) {
    std::string names;
    for (const std::string& browser : browsers)
        names += (names.empty() ? "" : pick(uiLanguage, kBrowserNameSeparator)) + browser;
    std::string text = pick(uiLanguage, kBrowsersKeptCookies);
    text.replace(text.find(kBrowsersField), kBrowsersField.size(), names);
    dialogs.balloon(settings::applicationTitle(uiLanguage), text, kBalloonTime);
}

}  // namespace

bool cleanBrowserData(platform::BrowserData& data, platform::Dialogs& dialogs, int uiLanguage) {
    if (!data.clearCookieFiles()) return false;
    // The balloon appears only when at least one browser kept cookies; a failed cookie step has
    // already returned false.
    if (const std::vector<std::string> kept = data.browsersKeepingCookies(); !kept.empty())
        tellBrowsersKeptCookies(kept, dialogs, uiLanguage);
    return data.clearUrlCache();
}

}  // namespace norvak::netconfig
