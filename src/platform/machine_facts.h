#pragma once

#include <string>

namespace norvak::platform {

// Facts about the computer and the user that an account registration sends. Each is
// empty when it cannot be read; no operation throws.
class MachineFacts {
  public:
    virtual ~MachineFacts() = default;
    // The user the program runs as, as a security identifier text ("S-1-...").
    virtual std::string userSid() = 0;
    // The computer's short name: at most 15 characters, upper case.
    virtual std::string computerName() = 0;
    // The system's product name, a blank, then "(64)" on a 64-bit system, else "(32)".
    // An unreadable product name leaves the text starting with the blank.
    virtual std::string osName() = 0;
};

}  // namespace norvak::platform
