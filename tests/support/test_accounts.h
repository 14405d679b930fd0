#pragma once

// Users and groups that exist only for one test: copies of /etc/passwd and /etc/group with
// extra lines, bind-mounted over the originals inside the test's private mount namespace
// (enter a NetnsSandbox first). The host's account files are never written; the mounts
// are undone by the destructor and vanish with the namespace anyway.
#include <string>

#include "support/temp_dir.h"

namespace norvak::test {

class TestAccounts {
  public:
    TestAccounts() = default;
    ~TestAccounts();
    TestAccounts(const TestAccounts&) = delete;
    TestAccounts& operator=(const TestAccounts&) = delete;

    // Adds passwd and group lines (each ending in a line break), once; false when a file
    // could not be mounted.
    bool add(const std::string& passwdLines, const std::string& groupLines);

  private:
    bool bindCopy(const char* file, const std::string& extra);

    TempDir copies_;
    bool passwdMounted_ = false;
    bool groupMounted_ = false;
};

}  // namespace norvak::test
