#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace norvak::platform {

// Opens web addresses with xdg-open (the desktop's default browser). The address is
// passed as one argument to the program, never through a shell; the opener runs
// detached, so the caller does not wait for the browser.
class XdgShell : public Shell {
  public:
    explicit XdgShell(std::vector<std::string> opener = {"xdg-open"})
        : opener_(std::move(opener)) {}
    bool openUrl(const std::string& url) override;

  private:
    std::vector<std::string> opener_;  // program and leading arguments; the URL comes last
};

}  // namespace norvak::platform
