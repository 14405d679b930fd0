#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dial_up.h"
#include "platform/linux/dial_phonebook.h"

namespace norvak::platform {

// Where the pppd stack keeps its files and which programs it runs.
struct LinuxDialUpSettings {
    std::filesystem::path phonebookFolder;  // entries and credentials (root only)
    std::filesystem::path runFolder;        // one 0700 folder per connection
    std::string pppd = "pppd";              // a path, or a name looked up on PATH
    std::string pptp = "pptp";
    std::string xl2tpd = "xl2tpd";
    std::string passwordPlugin = "passwordfd.so";
    // A dial that is neither up nor failed after this long is ended (dial error 718).
    std::chrono::milliseconds dialWatchdog{45000};

    // The machine's folders (/var/lib/norvak/dialup, /run/norvak/dialup); the environment
    // may move them (NORVAK_DIALUP_DIR, NORVAK_DIALUP_RUN_DIR) and name pppd (NORVAK_PPPD).
    static LinuxDialUpSettings forMachine();
};

// The dial-up stack over pppd: mode one (VPN strategy 2) runs pppd with pptp as its pty
// command, mode two (strategy 3) a private xl2tpd that runs pppd. Each connection lives in
// its own session (process group) and run folder; the password reaches pppd through a
// pipe (the passwordfd plugin), never through a command line, environment or file.
// Progress is read from pppd's log and the ppp interface (named after the handle), on a
// thread per connection. Connections outlive this object, so a later run can find them
// (firstActiveConnection) and hang them up.
class LinuxDialUp : public DialUp {
  public:
    explicit LinuxDialUp(LinuxDialUpSettings settings);
    ~LinuxDialUp() override;
    LinuxDialUp(const LinuxDialUp&) = delete;
    LinuxDialUp& operator=(const LinuxDialUp&) = delete;

    std::uint32_t writeEntry(const std::string& name, const DialEntry& entry) override;
    std::uint32_t writeCredentials(const std::string& name,
                                   const DialCredentials& credentials) override;
    std::uint32_t readCredentials(const std::string& name, DialCredentials& out) override;
    DialStart dial(const std::string& name, DialProgress progress) override;
    std::string errorText(std::uint32_t code) override;
    std::uint32_t connectionState(ConnectionHandle handle) override;
    void hangUp(ConnectionHandle handle, std::chrono::milliseconds wait) override;
    std::uint32_t validateEntryName(const std::string& name) override;
    std::optional<ActiveConnection> firstActiveConnection() override;
    void deleteEntry(const std::string& name) override;
    std::optional<std::string> canonicalPhoneNumber(const std::string& name) override;
    std::optional<TunnelAddresses> tunnelAddresses(ConnectionHandle handle) override;
    std::optional<ByteCounts> byteCounts(ConnectionHandle handle) override;
    void resetByteCounts(ConnectionHandle handle) override;

    // Why the last dial that could not start failed, in words naming the missing piece.
    std::string lastStartProblem() const;
    // The ppp interface of a connection ("nvk" and the handle in hexadecimal).
    static std::string interfaceName(ConnectionHandle handle);
    const LinuxDialUpSettings& settings() const { return settings_; }

    struct Connection;

  private:
    DialStart refuse(std::uint32_t code, std::string problem);
    std::shared_ptr<Connection> find(ConnectionHandle handle);
    void adoptLeftovers();

    LinuxDialUpSettings settings_;
    DialPhonebook phonebook_;
    mutable std::mutex mutex_;
    std::map<ConnectionHandle, std::shared_ptr<Connection>> connections_;
    std::string lastStartProblem_;
};

}  // namespace norvak::platform
