#pragma once

#include <string>
#include <vector>

#include "platform/browser_data.h"

namespace norvak::platform {

// Browser data in memory: cookie files and cache entries that the operations delete;
// either operation can be made to fail, and browsers can be made to keep their cookies.
class SimBrowserData : public BrowserData {
  public:
    bool clearCookieFiles() override {
        calls.push_back("cookies");
        if (failCookies) return false;
        if (runningBrowsers.empty()) cookieFiles.clear();
        return true;
    }
    std::vector<std::string> browsersKeepingCookies() const override { return runningBrowsers; }
    bool clearUrlCache() override {
        calls.push_back("cache");
        if (failCache) return false;
        cacheEntries.clear();
        return true;
    }

    std::vector<std::string> cookieFiles{"user@site.txt"};
    std::vector<std::string> cacheEntries{"http://site/page"};
    bool failCookies = false;
    bool failCache = false;
    std::vector<std::string> runningBrowsers;  // keep their cookies
    std::vector<std::string> calls;
};

}  // namespace norvak::platform
