#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace norvak::platform {

// Shell that records the addresses it is asked to open, with the same acceptance rule as
// the real one. For tests and a demo without a browser.
class RecordingShell : public Shell {
  public:
    bool openUrl(const std::string& url) override {
        if (!isWebUrl(url)) return false;
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

}  // namespace norvak::platform
