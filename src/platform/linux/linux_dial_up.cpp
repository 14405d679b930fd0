#include "platform/linux/linux_dial_up.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/linux/link_routes.h"
#include "platform/linux/ppp_options.h"
#include "platform/linux/pppd_outcome.h"
#include "platform/linux/process_tree.h"

namespace norvak::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// pppd reads the password from this descriptor (the passwordfd plugin).
constexpr int kPasswordFd = 3;
constexpr milliseconds kSupervisorPeriod{100};
// pppd logs a link's addresses, then the server's DNS servers, right after it gives the
// interface its addresses; on a busy computer (a slow guest) the lines can come seconds
// later. Only a pppd that never logs them is taken as up without them.
constexpr milliseconds kLinkSettleLimit{15000};
constexpr std::chrono::seconds kLcpEchoInterval{5};
constexpr int kLcpEchoFailures = 5;
constexpr unsigned kUplinkCheckTicks = 10;  // supervisor periods between uplink checks

bool isDottedIpv4(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::optional<std::string> resolveIpv4(const std::string& name) {
    if (name.empty() || !isStorableDialText(name)) return std::nullopt;
    if (isDottedIpv4(name)) return name;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    std::optional<std::string> address;
    for (addrinfo* info = found; info && !address; info = info->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(info->ai_addr);
        if (info->ai_family == AF_INET && inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            address = text;
    }
    freeaddrinfo(found);
    return address;
}

// What the interface of a connection shows now.
struct LinkFacts {
    bool read = false;  // the interface list could be read
    bool exists = false;
    std::optional<std::string> local;
    std::optional<std::string> peer;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
};

std::string dotted(const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? text : "";
}

// Read through netlink (getifaddrs), so it sees the network namespace of the caller.
LinkFacts readLink(const std::string& ifname) {
    LinkFacts facts;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return facts;
    facts.read = true;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_name || ifname != item->ifa_name) continue;
        facts.exists = true;
        // The link's own record (no address for a ppp or TUN link) carries the counters.
        if ((!item->ifa_addr || item->ifa_addr->sa_family == AF_PACKET) && item->ifa_data) {
            const auto* stats = static_cast<const rtnl_link_stats*>(item->ifa_data);
            facts.sent = stats->tx_bytes;
            facts.received = stats->rx_bytes;
        } else if (item->ifa_addr && item->ifa_addr->sa_family == AF_INET && !facts.local) {
            facts.local = dotted(item->ifa_addr);
            if ((item->ifa_flags & IFF_POINTOPOINT) && item->ifa_dstaddr)
                facts.peer = dotted(item->ifa_dstaddr);
        }
    }
    freeifaddrs(list);
    return facts;
}

// Whether another program holds UDP port 1701, which xl2tpd needs.
bool l2tpPortTaken() {
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1701);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bool taken = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                 errno == EADDRINUSE;
    ::close(probe);
    return taken;
}

std::string hex(ConnectionHandle handle) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", handle);
    return text;
}

// Whether the interface is a link of this stack (LinuxDialUp::interfaceName).
bool isLinkInterface(std::uint32_t index) {
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(index, name)) return false;
    const std::string text = name;
    return text.size() == 11 && text.starts_with("nvk") &&
           text.find_first_not_of("0123456789abcdef", 3) == std::string::npos;
}

}  // namespace

// One dial and its link. The supervisor thread owns the leader's exit; everything else
// is guarded by the dial-up object's mutex.
struct LinuxDialUp::Connection {
    ConnectionHandle handle = 0;
    std::string entryName;
    std::string ifname;
    fs::path folder;
    bool modeTwo = false;
    pid_t leader = -1;  // pppd (mode one) or xl2tpd (mode two); leads its session
    std::optional<std::uint64_t> leaderStart;
    std::string server;                  // the server's dotted IPv4 address
    std::unique_ptr<LinkRoutes> routes;  // null when the stack makes no routes
    std::vector<std::string> peerDns;    // what the server assigned: at most two addresses
    std::mutex linkChanges;              // the link's DNS write and its undo, one at a time
    bool peerDnsWritten = false;

    std::uint32_t state = dial::kOpenPort;
    bool up = false;
    bool ended = false;
    bool hangingUp = false;
    bool watchdogFired = false;
    std::optional<std::uint32_t> loggedFailure;
    std::uint32_t sentOffset = 0;
    std::uint32_t receivedOffset = 0;

    DialProgress progress;
    std::atomic<bool> stop{false};
    std::thread supervisor;
};

namespace {

// The pppd of a mode two connection: xl2tpd's child of that name.
pid_t pppdBelow(pid_t leader) {
    for (pid_t pid : descendantsOf(leader))
        if (processName(pid) == "pppd") return pid;
    return -1;
}

void signalConnection(pid_t leader, const std::vector<pid_t>& members, int signal) {
    for (pid_t pid : members) ::kill(pid, signal);
    if (leader > 0) {
        ::kill(-leader, signal);
        ::kill(leader, signal);
    }
}

// The record a later run reads to tell whether the link's owner still runs.
void writeRecord(const LinuxDialUp::Connection& c) {
    std::ostringstream record;
    record << "handle=" << c.handle << "\nentry=" << c.entryName << "\nifname=" << c.ifname
           << "\nleader=" << c.leader << "\nstarted=" << c.leaderStart.value_or(0)
           << "\nmode=" << (c.modeTwo ? 2 : 1) << "\nowner=" << ::getpid()
           << "\nownerStarted=" << processStartTime(::getpid()).value_or(0) << "\n";
    writePrivateFile(c.folder / "connection", record.str());
}

std::map<std::string, std::string> readRecord(const fs::path& file) {
    std::ifstream in(file);
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line))
        if (auto equals = line.find('='); equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    return fields;
}

std::uint64_t recordNumber(std::map<std::string, std::string>& fields, const char* name) {
    return std::strtoull(fields[name].c_str(), nullptr, 10);
}

// Ends a whole session, SIGTERM first, SIGKILL for what is left after `grace`.
void endSession(pid_t leader, std::uint64_t started, milliseconds grace) {
    std::vector<pid_t> members = descendantsOf(leader);
    signalConnection(leader, members, SIGTERM);
    const Clock::time_point until = Clock::now() + grace;
    while (processRuns(leader, started) && Clock::now() < until)
        std::this_thread::sleep_for(milliseconds(10));
    for (pid_t pid : descendantsOf(leader)) members.push_back(pid);
    if (!processRuns(leader, started)) return;
    signalConnection(leader, members, SIGKILL);
    const Clock::time_point killed = Clock::now() + milliseconds(1000);
    while (processRuns(leader, started) && Clock::now() < killed)
        std::this_thread::sleep_for(milliseconds(10));
}

}  // namespace

LinuxDialUpSettings LinuxDialUpSettings::forMachine() {
    LinuxDialUpSettings settings;
    std::string phonebook = environmentValue("NORVAK_DIALUP_DIR");
    settings.phonebookFolder = phonebook.empty() ? "/var/lib/norvak/dialup" : phonebook;
    std::string run = environmentValue("NORVAK_DIALUP_RUN_DIR");
    settings.runFolder = run.empty() ? "/run/norvak/dialup" : run;
    if (std::string pppd = environmentValue("NORVAK_PPPD"); !pppd.empty()) settings.pppd = pppd;
    return settings;
}

LinuxDialUp::LinuxDialUp(LinuxDialUpSettings settings, LinkRouting routing)
    : settings_(std::move(settings)),
      routing_(std::move(routing)),
      phonebook_(settings_.phonebookFolder) {
    // Credentials of a run that died before removing its entry stay on disk no longer, and
    // neither does a link whose owner died.
    phonebook_.removeAllCredentials();
    endOrphans();
}

LinuxDialUp::~LinuxDialUp() {
    std::vector<ConnectionHandle> handles;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [handle, connection] : connections_) handles.push_back(handle);
    }
    // The links end with their owner, their routes first.
    for (ConnectionHandle handle : handles) hangUp(handle, milliseconds(3000));
}

std::string LinuxDialUp::interfaceName(ConnectionHandle handle) {
    return "nvk" + hex(handle);
}

std::uint32_t LinuxDialUp::writeEntry(const std::string& name, const DialEntry& entry) {
    return phonebook_.write(name, entry);
}

std::uint32_t LinuxDialUp::writeCredentials(const std::string& name,
                                            const DialCredentials& credentials) {
    // pppd keeps at most 255 bytes of a name or secret; a longer one is refused, not cut.
    if (credentials.userName.size() > kMaxPppOptionValue ||
        credentials.password.size() > kMaxPppOptionValue)
        return dial::kInvalidParameter;
    return phonebook_.writeCredentials(name, credentials);
}

std::uint32_t LinuxDialUp::readCredentials(const std::string& name, DialCredentials& out) {
    return phonebook_.readCredentials(name, out);
}

std::string LinuxDialUp::errorText(std::uint32_t code) {
    return pppdErrorText(code);
}

std::string LinuxDialUp::lastStartProblem() const {
    std::lock_guard lock(mutex_);
    return lastStartProblem_;
}

DialStart LinuxDialUp::refuse(std::uint32_t code, std::string problem) {
    std::lock_guard lock(mutex_);
    lastStartProblem_ = std::move(problem);
    return {code, 0};
}

DialStart LinuxDialUp::dial(const std::string& name, DialProgress progress) {
    std::optional<DialEntry> entry = phonebook_.read(name);
    if (!entry) return refuse(dial::kCannotFindEntry, "no phonebook entry named " + name);
    DialCredentials credentials;
    if (std::uint32_t result = phonebook_.readCredentials(name, credentials))
        return refuse(result, "the entry's credentials cannot be read");
    return dialWith(name, *entry, credentials, std::move(progress));
}

DialStart LinuxDialUp::dialWith(const std::string& name, const DialEntry& dialEntry,
                                const DialCredentials& credentials, DialProgress progress) {
    if (!DialPhonebook::validName(name)) return refuse(dial::kInvalidName, "invalid entry name");
    // pppd keeps at most 255 bytes of a name or secret; a longer one is refused, not cut.
    if (credentials.userName.size() > kMaxPppOptionValue ||
        credentials.password.size() > kMaxPppOptionValue ||
        !isStorableDialText(credentials.userName) || !isStorableDialText(credentials.password))
        return refuse(dial::kInvalidParameter, "the credentials cannot be given to pppd");
    const DialEntry* entry = &dialEntry;
    const bool modeTwo = entry->vpnStrategy == 3;

    // pppd runs the pty command through a shell: only a dotted address may go into it.
    std::optional<std::string> server = resolveIpv4(entry->localPhoneNumber);
    if (!server)
        return refuse(pppd_error::kNameNotResolved,
                      "the server name has no IPv4 address: " + entry->localPhoneNumber);
    const std::string pppd = findProgram(settings_.pppd);
    if (pppd.empty()) return refuse(pppd_error::kDeviceUnavailable, "pppd is not installed");
    const std::string tunnelProgram = findProgram(modeTwo ? settings_.xl2tpd : settings_.pptp);
    if (tunnelProgram.empty())
        return refuse(pppd_error::kDeviceUnavailable,
                      (modeTwo ? settings_.xl2tpd : settings_.pptp) + " is not installed");
    if (modeTwo && l2tpPortTaken())
        return refuse(pppd_error::kDeviceUnavailable,
                      "another program holds UDP port 1701, which L2TP needs");

    auto connection = std::make_shared<Connection>();
    connection->entryName = name;
    connection->modeTwo = modeTwo;
    connection->server = *server;
    connection->progress = std::move(progress);
    {
        std::random_device random;
        std::lock_guard lock(mutex_);
        std::error_code error;
        do {
            connection->handle = static_cast<ConnectionHandle>(random());
        } while (connection->handle == 0 || connections_.count(connection->handle) ||
                 fs::exists(settings_.runFolder / hex(connection->handle), error));
    }
    connection->ifname = interfaceName(connection->handle);
    connection->folder = settings_.runFolder / hex(connection->handle);
    auto removeFolder = [&] {
        std::error_code error;
        fs::remove_all(connection->folder, error);
    };
    if (!makePrivateFolder(settings_.runFolder) || !makePrivateFolder(connection->folder))
        return refuse(pppd_error::kDeviceUnavailable,
                      "cannot make the folder " + connection->folder.string());
    if (routing_.routes) {
        // The tunnel's own packets keep to the uplink, whatever the link's routes do later.
        connection->routes = std::make_unique<LinkRoutes>(*routing_.routes, routing_.interfaceGone);
        in_addr address{};
        ::inet_pton(AF_INET, server->c_str(), &address);
        if (auto problem = connection->routes->routeServer(address.s_addr, isLinkInterface)) {
            removeFolder();
            return refuse(pppd_error::kDeviceUnavailable, *problem);
        }
    }

    const fs::path optionsPath = connection->folder / "options";
    const fs::path logPath = connection->folder / "log";
    PppOptionsFile options;
    options.flag("noauth");  // the system's options may demand that the server authenticate
    options.flag("nodetach");
    options.option("linkname", "norvak-" + hex(connection->handle));
    options.option("ifname", connection->ifname);
    options.option("logfile", logPath.string());
    options.option("user", credentials.userName);
    options.option("plugin", settings_.passwordPlugin);
    options.option("passwordfd", std::to_string(kPasswordFd));
    // The route to the server is the stack's own (link_routes.h), never pptp's.
    if (!modeTwo)
        options.option("pty", tunnelProgram + " " + *server + " --nolaunchpppd --nohostroute");
    if (!entry->requirePap) options.flag("refuse-pap");
    if (!entry->requireChap) options.flag("refuse-chap");
    if (!entry->requireMsChap) options.flag("refuse-mschap");
    if (!entry->requireMsChap2) options.flag("refuse-mschap-v2");
    options.flag("refuse-eap");
    if (entry->encryptionType == 2) options.flag("require-mppe-128");
    options.flag("nobsdcomp");
    options.flag("nodeflate");
    options.flag("noipdefault");
    options.flag("nodefaultroute");  // the link's routes are the stack's own (link_routes.h)
    // The server's DNS servers are asked for and read from the log; the system's ip-up
    // scripts, which would write them into resolv.conf behind the client's back, do not run.
    options.flag("usepeerdns");
    options.option("ip-up-script", (connection->folder / "no-ip-up").string());
    options.option("ip-down-script", (connection->folder / "no-ip-down").string());
    // A silent path (no packet comes back) ends the link within half a minute: pppd counts
    // the echo requests left unanswered when it sends the next one, so the link ends at
    // most interval x (failures + 1) = 30 s after the last answer; it then takes the link's
    // addresses away at once (its exit follows the terminate exchange, seconds later).
    options.option("lcp-echo-interval", std::to_string(kLcpEchoInterval.count()));
    options.option("lcp-echo-failure", std::to_string(kLcpEchoFailures));
    if (!options.ok()) {
        removeFolder();
        return refuse(dial::kInvalidParameter,
                      "the value of " + options.refused() + " cannot be given to pppd");
    }
    if (!writePrivateFile(optionsPath, options.text())) {
        removeFolder();
        return refuse(pppd_error::kDeviceUnavailable, "cannot write " + optionsPath.string());
    }

    std::vector<std::string> arguments;
    if (modeTwo) {
        const fs::path config = connection->folder / "xl2tpd.conf";
        std::string text =
            "[global]\nport = 1701\naccess control = no\n\n[lac norvak]\nlns = " + *server +
            "\npppoptfile = " + optionsPath.string() +
            "\nautodial = yes\nredial = no\nlength bit = yes\nrequire authentication = no\n";
        if (!writePrivateFile(config, text)) {
            removeFolder();
            return refuse(pppd_error::kDeviceUnavailable, "cannot write " + config.string());
        }
        arguments = {tunnelProgram, "-D",
                     "-c",          config.string(),
                     "-p",          (connection->folder / "xl2tpd.pid").string(),
                     "-C",          (connection->folder / "l2tp-control").string()};
    } else {
        arguments = {pppd, "file", optionsPath.string()};
    }

    int password[2];
    if (::pipe2(password, O_CLOEXEC) != 0) {
        removeFolder();
        return refuse(pppd_error::kDeviceUnavailable, "cannot make a pipe");
    }
    // At most 255 bytes: the pipe holds them before anyone reads.
    const std::string& secret = credentials.password;
    bool written = secret.empty() || ::write(password[1], secret.data(), secret.size()) ==
                                         static_cast<ssize_t>(secret.size());
    ::close(password[1]);
    pid_t leader =
        written ? launcher_.start(arguments[0], arguments, logPath, password[0], kPasswordFd) : -1;
    ::close(password[0]);
    if (leader < 0) {
        removeFolder();
        return refuse(pppd_error::kDeviceUnavailable, "cannot start " + arguments[0]);
    }
    connection->leader = leader;
    connection->leaderStart = processStartTime(leader);
    writeRecord(*connection);

    const ConnectionHandle handle = connection->handle;
    {
        std::lock_guard lock(mutex_);
        connections_[handle] = connection;
    }
    connection->supervisor =
        std::thread([this, connection = connection.get()] { supervise(*connection); });
    return {0, handle};
}

// Watches one dial and its link until the link ends or the hang-up stops the watching:
// pppd's log for progress and failures, the interface for the link coming up, the
// leader's exit for its end.
void LinuxDialUp::supervise(Connection& connection) {
    const Clock::time_point deadline = Clock::now() + settings_.dialWatchdog;
    const fs::path logPath = connection.folder / "log";
    std::ifstream log;
    std::string pending;
    pid_t linkProcess = connection.modeTwo ? -1 : connection.leader;
    bool linkSeen = !connection.modeTwo;
    std::optional<Clock::time_point> addressSeen;
    std::optional<Clock::time_point> remoteLogged;
    unsigned uplinkTicks = 0;
    auto notify = [&connection](std::uint32_t state) {
        if (connection.progress) connection.progress(connection.handle, state);
    };
    for (;;) {
        int status = 0;
        pid_t reaped = ::waitpid(connection.leader, &status, WNOHANG);
        const bool leaderGone = reaped == connection.leader;
        // New log lines.
        if (!log.is_open()) log.open(logPath);
        if (log.is_open()) {
            log.clear();
            std::string chunk(4096, '\0');
            while (log.read(chunk.data(), chunk.size()) || log.gcount() > 0) {
                pending.append(chunk.data(), static_cast<std::size_t>(log.gcount()));
                if (log.eof()) break;
            }
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                PppdLogMeaning meaning = readPppdLogLine(line);
                if (meaning.remoteAddress && !remoteLogged) remoteLogged = Clock::now();
                std::optional<std::uint32_t> progressStep;
                {
                    std::lock_guard lock(mutex_);
                    if (meaning.failure && !connection.loggedFailure && !connection.up)
                        connection.loggedFailure = meaning.failure;
                    // Only dotted IPv4 addresses, two at most, ever reach the DNS settings.
                    if (meaning.dnsServer && isDottedIpv4(*meaning.dnsServer) &&
                        connection.peerDns.size() < 2 && !connection.up)
                        connection.peerDns.push_back(*meaning.dnsServer);
                    if (meaning.progress && !connection.up && !connection.ended &&
                        connection.state != *meaning.progress) {
                        connection.state = *meaning.progress;
                        progressStep = meaning.progress;
                    }
                }
                if (progressStep) notify(*progressStep);
            }
        }
        if (connection.modeTwo && linkProcess < 0 && !leaderGone) {
            linkProcess = pppdBelow(connection.leader);
            linkSeen = linkSeen || linkProcess > 0;
        }
        LinkFacts link = readLink(connection.ifname);
        bool wasUp = false;
        bool hangUpBegun = false;
        {
            std::lock_guard lock(mutex_);
            wasUp = connection.up && !connection.ended;
            hangUpBegun = connection.hangingUp;
        }
        // Once a second the uplink: the server's route follows a new gateway, and a tunnel
        // whose uplink went (another interface, its address gone) ends now rather than
        // when its echo requests have gone unanswered long enough.
        bool uplinkLost = false;
        if (wasUp && !hangUpBegun && connection.routes && ++uplinkTicks % kUplinkCheckTicks == 0)
            uplinkLost = connection.routes->followUplink(isLinkInterface) ==
                         LinkRoutes::UplinkOutcome::cannotSurvive;
        // A link that was up ends when its interface or its address goes, before its pppd
        // exits: pppd takes the address away as it gives the link up (echo requests left
        // unanswered, the server's terminate request) and only then says goodbye to the
        // server, which can take seconds.
        const bool linkGone =
            leaderGone ||
            (connection.modeTwo && linkSeen && linkProcess > 0 && !processRuns(linkProcess)) ||
            (wasUp && link.read && !link.local) || uplinkLost;
        // pppd gives the interface its addresses before it logs them and, right after, the
        // server's DNS servers: the link counts as up a tick after its remote address line
        // (or kLinkSettleLimit after the addresses, should no such line come), so that the
        // server's DNS servers are the link's before anyone hears of it.
        const Clock::time_point now = Clock::now();
        if (link.local && !addressSeen) addressSeen = now;
        const bool settled =
            addressSeen && ((remoteLogged && now - *remoteLogged >= kSupervisorPeriod) ||
                            now - *addressSeen >= kLinkSettleLimit);
        // The link just came up: its routes before anyone hears of it.
        std::optional<std::uint32_t> refused;
        if (!connection.up && link.local && settled && !linkGone) {
            bool hangingUp = false;
            {
                std::lock_guard lock(mutex_);
                hangingUp = connection.hangingUp || connection.ended;
            }
            if (!hangingUp) refused = takeLinkUp(connection, link.peer.value_or(""));
        }
        std::optional<std::uint32_t> outcome;
        bool endNow = false;
        {
            std::lock_guard lock(mutex_);
            if (refused && !connection.ended) {
                connection.ended = true;
                endNow = true;
                connection.state = *refused;
                outcome = refused;
            }
            if (!connection.up && !connection.ended && link.local && settled && !linkGone &&
                !connection.hangingUp) {
                connection.up = true;
                connection.state = dial::kConnected;
                outcome = dial::kConnected;
            }
            if (linkGone && !connection.ended) {
                connection.ended = true;
                endNow = true;
                if (connection.up) {
                    connection.state = dial::kDisconnected;
                    if (!connection.hangingUp) outcome = dial::kDisconnected;  // seen at once
                } else if (!connection.hangingUp) {
                    std::uint32_t code =
                        connection.watchdogFired
                            ? pppd_error::kTimeout
                            : dialErrorForPppdExit(
                                  leaderGone && WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                  connection.loggedFailure);
                    if (!leaderGone && !connection.loggedFailure) code = pppd_error::kNoAnswer;
                    connection.state = code;
                    outcome = code;
                }
            }
            if (!connection.up && !connection.ended && !connection.watchdogFired &&
                Clock::now() >= deadline) {
                connection.watchdogFired = true;
                signalConnection(connection.leader, descendantsOf(connection.leader), SIGKILL);
            }
        }
        if (endNow) undoLink(connection);
        if (outcome) notify(*outcome);
        if (endNow) {
            // Whatever the session still runs (pptp, xl2tpd) goes with the link.
            signalConnection(leaderGone ? -1 : connection.leader, descendantsOf(connection.leader),
                             SIGKILL);
            if (leaderGone) ::kill(-connection.leader, SIGKILL);
        }
        if (leaderGone || connection.stop) return;
        std::this_thread::sleep_for(kSupervisorPeriod);
    }
}

std::optional<std::uint32_t> LinuxDialUp::takeLinkUp(Connection& connection,
                                                     const std::string& peer) {
    auto refuseLink = [&](std::uint32_t code, const std::string& problem) {
        std::lock_guard lock(mutex_);
        lastStartProblem_ = problem;
        return std::optional<std::uint32_t>(code);
    };
    // The far end at the server's own address: the tunnel's packets to the server would
    // enter the tunnel itself.
    if (peer == connection.server)
        return refuseLink(pppd_error::kLoopback,
                          "the link's far end has the server's own address " + peer);
    if (connection.routes) {
        if (auto problem = connection.routes->carryTraffic(connection.ifname))
            return refuseLink(pppd_error::kNoTunnelRoutes, *problem);
    }
    std::vector<std::string> peerDns;
    {
        std::lock_guard lock(mutex_);
        peerDns = connection.peerDns;
    }
    // A DNS write that fails leaves the link up with the computer's own servers.
    std::lock_guard changes(connection.linkChanges);
    if (routing_.dns && !peerDns.empty())
        connection.peerDnsWritten = routing_.dns->writeServers(connection.ifname, peerDns).ok();
    return std::nullopt;
}

void LinuxDialUp::undoLink(Connection& connection) {
    std::lock_guard changes(connection.linkChanges);
    if (connection.peerDnsWritten && routing_.dns)
        routing_.dns->writeServers(connection.ifname, {});
    connection.peerDnsWritten = false;
    if (connection.routes) connection.routes->remove();
}

std::shared_ptr<LinuxDialUp::Connection> LinuxDialUp::find(ConnectionHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    return it == connections_.end() ? nullptr : it->second;
}

std::uint32_t LinuxDialUp::connectionState(ConnectionHandle handle) {
    std::shared_ptr<Connection> connection = find(handle);
    if (!connection) return dial::kNoStatus;
    std::lock_guard lock(mutex_);
    if (connection->up && !connection->ended) {
        // A refresh asks the link itself.
        if (!readLink(connection->ifname).local) connection->state = dial::kDisconnected;
    }
    return connection->state;
}

void LinuxDialUp::hangUp(ConnectionHandle handle, milliseconds wait) {
    std::shared_ptr<Connection> connection = find(handle);
    if (!connection) return;
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> members;
    {
        std::lock_guard lock(mutex_);
        connection->hangingUp = true;
        if (processRuns(connection->leader, connection->leaderStart))
            members = descendantsOf(connection->leader);
    }
    auto gone = [&] {
        if (processStartTime(connection->leader).has_value()) return false;
        for (pid_t pid : members)
            if (processRuns(pid)) return false;
        return true;
    };
    auto waitUntil = [&](Clock::time_point until) {
        while (!gone() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
    };
    // The link's changes first, while its interface is there to take them from.
    undoLink(*connection);
    if (!gone()) {
        // pppd first, so it ends its link at once instead of waiting out xl2tpd's close.
        for (pid_t pid : members)
            if (processName(pid) == "pppd") ::kill(pid, SIGTERM);
        signalConnection(connection->leader, members, SIGTERM);
        waitUntil(start + wait * 2 / 3);
        if (!gone()) {
            for (pid_t pid : descendantsOf(connection->leader)) members.push_back(pid);
            signalConnection(connection->leader, members, SIGKILL);
            waitUntil(start + wait);
        }
    }
    connection->stop = true;
    if (connection->supervisor.joinable()) connection->supervisor.join();
    // What the supervisor made while the hang-up began goes too.
    undoLink(*connection);
    if (::waitpid(connection->leader, nullptr, WNOHANG) == 0) {
        // Still dying (a slow machine can take a while to take the link's interface
        // down): reap it later rather than wait beyond the hang-up's bound.
        const pid_t leader = connection->leader;
        std::thread([leader] { ::waitpid(leader, nullptr, 0); }).detach();
    }
    std::error_code error;
    fs::remove_all(connection->folder, error);
    std::lock_guard lock(mutex_);
    connections_.erase(handle);
}

std::uint32_t LinuxDialUp::validateEntryName(const std::string& name) {
    if (!DialPhonebook::validName(name)) return dial::kInvalidName;
    return phonebook_.exists(name) ? dial::kAlreadyExists : 0;
}

// A link whose owner (the process that dialled it) no longer runs: its end was missed
// (an owner killed while its pppd ignored the parent-death signal, or a run before that
// signal). It ends now; its routes went with its interface or come back from the journal.
void LinuxDialUp::endOrphans() {
    std::error_code error;
    for (fs::directory_iterator it(settings_.runFolder, error), end; !error && it != end;
         it.increment(error)) {
        auto fields = readRecord(it->path() / "connection");
        const auto handle = static_cast<ConnectionHandle>(recordNumber(fields, "handle"));
        const auto leader = static_cast<pid_t>(recordNumber(fields, "leader"));
        const auto owner = static_cast<pid_t>(recordNumber(fields, "owner"));
        if (handle == 0 || it->path().filename() != hex(handle)) continue;
        {
            std::lock_guard lock(mutex_);
            if (connections_.count(handle)) continue;
        }
        if (owner > 0 && owner != ::getpid() &&
            processRuns(owner, recordNumber(fields, "ownerStarted")))
            continue;  // another run's live link
        const std::uint64_t started = recordNumber(fields, "started");
        if (leader > 0 && processRuns(leader, started))
            endSession(leader, started, milliseconds(2000));
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

std::optional<ActiveConnection> LinuxDialUp::firstActiveConnection() {
    endOrphans();
    std::vector<std::shared_ptr<Connection>> candidates;
    {
        std::lock_guard lock(mutex_);
        for (auto& [handle, connection] : connections_)
            if (!connection->hangingUp && !connection->ended) candidates.push_back(connection);
    }
    std::optional<ActiveConnection> first;
    std::uint64_t firstStart = 0;
    for (const auto& connection : candidates) {
        if (!processRuns(connection->leader, connection->leaderStart)) continue;
        const std::uint64_t started = connection->leaderStart.value_or(0);
        if (!first || started < firstStart) {
            first = ActiveConnection{connection->entryName, connection->handle};
            firstStart = started;
        }
    }
    return first;
}

void LinuxDialUp::deleteEntry(const std::string& name) {
    phonebook_.remove(name);
}

std::optional<std::string> LinuxDialUp::canonicalPhoneNumber(const std::string& name) {
    std::optional<DialEntry> entry = phonebook_.read(name);
    if (!entry) return std::nullopt;
    return entry->localPhoneNumber;
}

std::optional<TunnelAddresses> LinuxDialUp::tunnelAddresses(ConnectionHandle handle) {
    std::shared_ptr<Connection> connection = find(handle);
    if (!connection) return std::nullopt;
    LinkFacts link = readLink(connection->ifname);
    if (!link.local) return std::nullopt;
    return TunnelAddresses{*link.local, link.peer.value_or("")};
}

std::optional<ByteCounts> LinuxDialUp::byteCounts(ConnectionHandle handle) {
    std::shared_ptr<Connection> connection = find(handle);
    if (!connection) return std::nullopt;
    LinkFacts link = readLink(connection->ifname);
    if (!link.exists) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Unsigned differences: a counter that wrapped since the reset still counts right.
    return ByteCounts{link.sent - connection->sentOffset,
                      link.received - connection->receivedOffset};
}

void LinuxDialUp::resetByteCounts(ConnectionHandle handle) {
    std::shared_ptr<Connection> connection = find(handle);
    if (!connection) return;
    LinkFacts link = readLink(connection->ifname);
    std::lock_guard lock(mutex_);
    connection->sentOffset = link.sent;
    connection->receivedOffset = link.received;
}

}  // namespace norvak::platform
