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
#include "platform/dns_config.h"
#include "platform/linux/dial_phonebook.h"
#include "platform/linux/session_launcher.h"
#include "platform/route_table.h"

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

// Where the links' routes are made: the computer's route table (journaled), and what to tell
// it when a link's interface went with its routes. Without a table, links make no routes.
// With a DNS configuration, the DNS servers the server assigns are the link's while it is
// up (the client may give the link others of its choice).
struct LinkRouting {
    RouteTable* routes = nullptr;
    std::function<void(const std::string& interfaceName)> interfaceGone;
    DnsConfig* dns = nullptr;
};

// The dial-up stack over pppd: mode one (VPN strategy 2) runs pppd with pptp as its pty
// command, mode two (strategy 3) a private xl2tpd that runs pppd. Each connection lives in
// its own session (process group) and run folder; the password reaches pppd through a
// pipe (the passwordfd plugin), never through a command line, environment or file.
// Progress is read from pppd's log and the ppp interface (named after the handle), on a
// thread per connection. While a link is up every IPv4 packet goes through it and IPv6 is
// cut off (link_routes.h). Links end with this object and with the process that owns it
// (the pppd's parent-death signal); a link left by an owner that died anyway is ended by
// the next run, at its start.
class LinuxDialUp : public DialUp {
  public:
    explicit LinuxDialUp(LinuxDialUpSettings settings, LinkRouting routing = {});
    ~LinuxDialUp() override;
    LinuxDialUp(const LinuxDialUp&) = delete;
    LinuxDialUp& operator=(const LinuxDialUp&) = delete;

    std::uint32_t writeEntry(const std::string& name, const DialEntry& entry) override;
    std::uint32_t writeCredentials(const std::string& name,
                                   const DialCredentials& credentials) override;
    std::uint32_t readCredentials(const std::string& name, DialCredentials& out) override;
    DialStart dial(const std::string& name, DialProgress progress) override;
    DialStart dialWith(const std::string& name, const DialEntry& entry,
                       const DialCredentials& credentials, DialProgress progress) override;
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
    void endOrphans();
    void supervise(Connection& connection);
    // When the link just came up: the dial error that ends it instead, if any.
    std::optional<std::uint32_t> takeLinkUp(Connection& connection, const std::string& peer);
    // The link's end: its DNS servers and routes go.
    void undoLink(Connection& connection);

    LinuxDialUpSettings settings_;
    LinkRouting routing_;
    SessionLauncher launcher_;
    DialPhonebook phonebook_;
    mutable std::mutex mutex_;
    std::map<ConnectionHandle, std::shared_ptr<Connection>> connections_;
    std::string lastStartProblem_;
};

}  // namespace norvak::platform
