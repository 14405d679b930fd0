#pragma once

#include <string>
#include <vector>

namespace norvak::platform {

// The current user's system browser data that a new public address should not carry
// over: cookies and the URL cache. Each operation goes on past entries it cannot delete;
// false means the operation itself failed, and the caller stops what it was doing. A
// browser that is running is never ended: it keeps its cookies, and says so.
class BrowserData {
  public:
    virtual ~BrowserData() = default;
    virtual bool clearCookieFiles() = 0;
    virtual bool clearUrlCache() = 0;
    // The browsers whose cookies the last clearCookieFiles() left where they were, because
    // the browser runs with that profile (it holds the cookies in memory and their database
    // locked); each once, by the name the user knows ("Firefox"). Empty when every cookie
    // store was cleared.
    virtual std::vector<std::string> browsersKeepingCookies() const { return {}; }
};

}  // namespace norvak::platform
