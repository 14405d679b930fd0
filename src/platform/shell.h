#pragma once

#include <string>

namespace norvak::platform {

// Hands a web address to the user's default browser.
class Shell {
  public:
    virtual ~Shell() = default;
    // False when the address is not an http or https URL or no browser could be started.
    virtual bool openUrl(const std::string& url) = 0;
};

// Whether the text is an absolute http:// or https:// URL with a host and no blanks or
// control characters; only such addresses are handed to a browser.
bool isWebUrl(const std::string& url);

}  // namespace norvak::platform
