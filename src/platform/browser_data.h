#pragma once

namespace norvak::platform {

// The current user's system browser data that a new public address should not carry
// over: cookies and the URL cache. Each operation goes on past entries it cannot delete;
// false means the operation itself failed, and the caller stops what it was doing.
class BrowserData {
  public:
    virtual ~BrowserData() = default;
    virtual bool clearCookieFiles() = 0;
    virtual bool clearUrlCache() = 0;
};

}  // namespace norvak::platform
