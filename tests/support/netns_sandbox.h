#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvak::test {

// Runs a program with these arguments (no shell); its exit status, -1 when it could not
// run. Standard output goes to `output` when given; standard error is kept in `errors`.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               std::string* errors = nullptr);

// The main routing table as `ip route` shows it.
std::string ipRoute();
// Whether a line of `text` starts with a match of the regular expression `pattern`.
bool hasLine(const std::string& text, const std::string& pattern);

// A private network world for one test. enter() moves the process into a mount namespace
// of its own (once: with /run on a private tmpfs, so named namespaces leave nothing on
// the host) and the calling thread into a fresh network namespace. Everything the test
// builds lives in those namespaces and vanishes with them, even when the test fails or
// the process dies. Needs root.
class NetnsSandbox {
  public:
    NetnsSandbox() = default;
    ~NetnsSandbox();
    NetnsSandbox(const NetnsSandbox&) = delete;
    NetnsSandbox& operator=(const NetnsSandbox&) = delete;

    // nullopt when ready; otherwise why the test cannot run (to skip with).
    std::optional<std::string> enter();

    // Runs `ip` with the arguments; false (with the reason in lastError()) on failure.
    bool ip(const std::vector<std::string>& args);
    // Creates a named namespace (removed again by the destructor).
    bool addNamespace(const std::string& name);
    // Puts `content` in a temporary file bind-mounted over /etc/resolv.conf (undone by the
    // destructor; the mount exists only in the private mount namespace anyway).
    bool bindResolvConf(const std::string& content, const std::filesystem::path& directory);

    const std::string& lastError() const { return lastError_; }

  private:
    std::vector<std::string> namespaces_;
    bool resolvConfBound_ = false;
    std::string lastError_;
};

}  // namespace norvak::test
