#pragma once

#include <string>
#include <vector>

#include "platform/machine_facts.h"

namespace norvak::platform {

// Machine facts of a Linux computer. The user is the "Unix user" identifier S-1-22-1-<uid>;
// the computer name is the host name cut to 15 characters in upper case; the product name
// is PRETTY_NAME of os-release.
class LinuxMachineFacts : public MachineFacts {
  public:
    // The os-release files, in the order they are tried.
    explicit LinuxMachineFacts(std::vector<std::string> osReleaseFiles = {"/etc/os-release",
                                                                          "/usr/lib/os-release"})
        : osReleaseFiles_(std::move(osReleaseFiles)) {}

    std::string userSid() override;
    std::string computerName() override;
    std::string osName() override;

  private:
    std::vector<std::string> osReleaseFiles_;
};

// The rules behind the facts, apart from the system calls.
std::string unixUserSid(unsigned long uid);
std::string shortComputerName(const std::string& hostName);
// PRETTY_NAME of an os-release text (quotes and backslash escapes removed); "" when absent.
std::string prettyNameOf(const std::string& osRelease);
// Whether a kernel machine name (uname -m) is that of a 64-bit processor.
bool isSixtyFourBitMachine(const std::string& machine);
std::string osNameText(const std::string& productName, bool sixtyFourBit);

}  // namespace norvak::platform
