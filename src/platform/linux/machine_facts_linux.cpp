/*
 * Gathers the facts this program reports about a Linux machine: a user identifier from the
 * effective uid, a short upper-case computer name from the host name, and an OS name from the
 * os-release files plus the word size. The text work sits in free functions apart from the system
 * calls, so prettyNameOf, shortComputerName and osNameText can be fed plain strings.
 */
#include "platform/linux/machine_facts_linux.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace norvak::platform {

namespace {

constexpr std::size_t kComputerNameLength = 15;
constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // At most 64 KiB is read; a larger file is cut there, and a missing or unreadable file gives
    // an empty string.
    std::string text(kMaxOsReleaseBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The value of an os-release assignment: shell-like quoting with "\" escapes.
std::string unquote(const std::string& value) {
    // Unquoted values come back unchanged. Inside quotes, reading stops at the matching quote and
    // ignores the rest, and a backslash escapes the next character only in double quotes; e.g. "A
    // \"B\"" gives A "B". An unclosed quote takes everything after it.
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return value;
    const char quote = value.front();
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == quote) break;
        if (c == '\\' && quote == '"' && i + 1 < value.size()) c = value[++i];
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string unixUserSid(unsigned long uid) {
    // Example: uid 1000 gives S-1-22-1-1000.
    return "S-1-22-1-" + std::to_string(uid);
}

std::string shortComputerName(const std::string& hostName) {
    // Example: workstation-alpha is cut to 15 characters and raised to WORKSTATION-ALP; only ASCII
    // lowercase letters change.
    std::string name = hostName.substr(0, std::min(hostName.size(), kComputerNameLength));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string prettyNameOf(const std::string& osRelease) {
    std::istringstream lines(osRelease);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        static const std::string kKey = "PRETTY_NAME=";
        // Only the first PRETTY_NAME line counts; text without one gives an empty name.
        if (line.compare(0, kKey.size(), kKey) != 0) continue;
        std::string value = unquote(line.substr(kKey.size()));
        // A product name is one line of printable text.
        for (char& c : value)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = ' ';
        return value;
    }
    return {};
}

bool isSixtyFourBitMachine(const std::string& machine) {
    // x86_64, aarch64 and ppc64le contain 64; s390x does not, so it is named.
    return machine.find("64") != std::string::npos || machine == "s390x";
}

std::string osNameText(const std::string& productName, bool sixtyFourBit) {
    return productName + (sixtyFourBit ? " (64)" : " (32)");
}

std::string LinuxMachineFacts::userSid() {
    return unixUserSid(static_cast<unsigned long>(::geteuid()));
}

std::string LinuxMachineFacts::computerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer is offered, so the zeroed last byte always ends the name even
    // when it was cut.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    std::string host(name);
    // The short name stops at the first dot, as the host's own name does.
    if (auto dot = host.find('.'); dot != std::string::npos) host.resize(dot);
    return shortComputerName(host);
}

std::string LinuxMachineFacts::osName() {
    std::string product;
    // The first file that reads non-empty decides, even without a PRETTY_NAME line; the name is
    // then empty and only the word size remains, e.g. " (64)".
    for (const auto& file : osReleaseFiles_) {
        std::string text = readSmallFile(file);
        if (text.empty()) continue;
        product = prettyNameOf(text);
        break;
    }
    struct utsname system {};
    // A 64-bit build always says 64; a 32-bit build also does when uname reports a 64-bit machine.
    bool sixtyFour = sizeof(void*) == 8;
    if (::uname(&system) == 0) sixtyFour = sixtyFour || isSixtyFourBitMachine(system.machine);
    return osNameText(product, sixtyFour);
}

}  // namespace norvak::platform
