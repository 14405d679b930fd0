/*
 * Gives a test extra users and groups by bind-mounting a copy of /etc/passwd and of /etc/group,
 * each with lines appended, over the original file. add builds both copies in the TempDir and
 * mounts them. The destructor unmounts only the files whose mount succeeded.
 */
#include "support/test_accounts.h"

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace norvak::test {

TestAccounts::~TestAccounts() {
    // MNT_DETACH takes the mount away even while a process still has the file open.
    if (passwdMounted_) ::umount2("/etc/passwd", MNT_DETACH);
    if (groupMounted_) ::umount2("/etc/group", MNT_DETACH);
}

bool TestAccounts::add(const std::string& passwdLines, const std::string& groupLines) {
    passwdMounted_ = bindCopy("/etc/passwd", passwdLines);
    groupMounted_ = bindCopy("/etc/group", groupLines);
    return passwdMounted_ && groupMounted_;
}

bool TestAccounts::bindCopy(const char* file, const std::string& extra) {
    std::ostringstream original;
    // An unreadable original leaves the copy holding only the extra lines.
    original << std::ifstream(file).rdbuf();
    const std::filesystem::path copy = copies_.file(std::filesystem::path(file).filename());
    std::ofstream(copy) << original.str() << extra;
    // Readable by the test users (getpwnam runs in their processes too).
    std::filesystem::permissions(copy, std::filesystem::perms(0644));
    // A bind mount needs an existing target file, which both account files are.
    return ::mount(copy.c_str(), file, nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace norvak::test
