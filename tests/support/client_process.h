#pragma once

// The real norvak program as a child process, its windows on an X display of the test's
// own (Xvfb) and driven with xdotool, against the stand-in backend's control port.
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvak::test {

std::string slurp(const std::filesystem::path& path);

// Polls `done` until it holds or the deadline passes (the deadline only matters when the
// awaited event never comes).
bool waitFor(const std::function<bool()>& done,
             std::chrono::seconds deadline = std::chrono::seconds(60));

// The build tree the running test program belongs to (it lives in build/tests).
std::filesystem::path buildDirectory();
// The source tree that build tree was configured from.
std::filesystem::path sourceDirectory();

// A program of the build tree where another user can run it: the build tree may lie below
// a folder closed to other users (a home folder, /root). The program and the build's
// modules folder are copied into `folder` (open to all); `environment` has the copy load
// the copied modules.
struct ProgramCopy {
    std::filesystem::path program;
    std::vector<std::string> environment;
};
ProgramCopy copyBuildProgram(const std::string& name, const std::filesystem::path& folder);

// A child process with extra environment, its output in a file.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(SIGKILL); }

    // The given variables replace inherited ones of the same name.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& output);
    bool running();
    // SIGKILL also reaps the process; other signals are only sent.
    void kill(int signal);
    // The exit status (minus the signal for one that was killed) once it ended by itself
    // within the deadline, else nullopt.
    std::optional<int> exitCode(std::chrono::seconds deadline);
    std::string output() const { return slurp(output_); }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    std::filesystem::path output_;
};

// An Xvfb display and the client's windows on it.
class ClientDisplay {
  public:
    // Starts Xvfb, its log in `log`; false when it did not come up.
    bool start(const std::filesystem::path& log);
    // ":N", for the client's DISPLAY.
    const std::string& name() const { return display_; }

    // The viewable top-level window whose size matches `size` ("349x323", "791x[0-9]+"),
    // empty when there is none.
    std::string window(const std::string& size);
    // Runs xdotool on the display (bounded: a focus that never comes fails the call).
    bool xdotool(std::vector<std::string> args);

    // Types the account into the login window, presses Return and waits for the main
    // window's one-time initialisation (it asks the backend for the banner pages); gives
    // the main window, empty when it did not get there.
    std::string logIn(const std::string& user, const std::string& password,
                      int backendControlPort = 8099);
    // A click on the main window's client area (below its menu bar), in the layout's
    // coordinates.
    void click(const std::string& mainWindow, int x, int y);

  private:
    Child xvfb_;
    std::string display_;
    std::string lastSize_;
    int mainHeight_ = 0;
};

// The main window's controls, in the layout's coordinates.
namespace main_window {
inline constexpr int kModeOneX = 152, kModeOneY = 130;        // rb_pptp
inline constexpr int kModeTwoX = 229, kModeTwoY = 130;        // rb_lp2p
inline constexpr int kConnectX = 565, kConnectY = 115;        // btn_conn
inline constexpr int kDisconnectX = 718, kDisconnectY = 115;  // btn_disconn
}  // namespace main_window

// Writes the client's options for a test run into the registry files: the local network
// block on and the client's own DNS servers (`dnsServers`, comma-separated) while
// connected.
bool seedBlockAndDnsOptions(const std::filesystem::path& userRegistry,
                            const std::filesystem::path& machineRegistry,
                            const std::string& dnsServers);

// The environment that has a dial-up stack (the client's own, or the helper's) run the
// stand-in pppd at `pppd` on a kernel without PPP: pretend PPP modules and a PPP device in
// `dir`, the phonebook in `phonebook`, the run folder under the sandbox's private /run. The
// link comes up with 10.91.0.10 and peer 10.91.0.1; the stand-in reports its pid in
// standinReport(dir).
std::vector<std::string> standinDialStackEnvironment(const std::filesystem::path& pppd,
                                                     const std::filesystem::path& dir,
                                                     const std::filesystem::path& phonebook);
std::filesystem::path standinReport(const std::filesystem::path& dir);
// The stand-in pppd of that report while it runs; nullopt once it ended (or never ran).
std::optional<pid_t> runningStandinPppd(const std::filesystem::path& dir);

}  // namespace norvak::test
