#include "platform/linux/dns_config_linux.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/atomic_file.h"

extern char** environ;

namespace norvak::platform {
namespace fs = std::filesystem;
namespace {

constexpr int kProgramTimeoutMs = 5000;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

std::string joined(const std::vector<std::string>& items, char separator) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

// The address part of a server token ("1.2.3.4", "1.2.3.4%eth0", "1.2.3.4#name").
std::optional<std::string> ipv4Token(std::string token) {
    auto cut = token.find_first_of("%#");
    if (cut != std::string::npos) token.resize(cut);
    if (!isDottedIpv4(token)) return std::nullopt;
    return token;
}

// Interface names as the kernel allows them, further kept to characters that are safe as
// one file name component and one program argument.
bool safeLinkName(const std::string& name) {
    if (name.empty() || name.size() >= IF_NAMESIZE || name == "." || name == ".." || name[0] == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.' || c == '@';
        if (!ok) return false;
    }
    return true;
}

// The file's content; nullopt when it cannot be read. A missing file reads as empty when
// `missingIsEmpty`.
std::optional<std::string> readFile(const fs::path& path, bool missingIsEmpty) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missingIsEmpty && errno == ENOENT) return std::string();
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        if (content.size() > (1u << 20)) {  // no resolver file or lease is this large
            ::close(fd);
            errno = EFBIG;
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// Whether the path is itself a mount point (for example a bind-mounted file).
bool isMountPoint(const fs::path& path) {
    auto mounts = readFile("/proc/self/mountinfo", false);
    if (!mounts) return false;
    for (const auto& line : lines(*mounts)) {
        auto fields = words(line);
        if (fields.size() < 5) continue;
        std::string point;  // octal escapes such as \040 for a blank
        const std::string& raw = fields[4];
        for (std::size_t i = 0; i < raw.size(); ++i) {
            bool escape = raw[i] == '\\' && i + 3 < raw.size() &&
                          raw.find_first_not_of("01234567", i + 1) >= i + 4;
            if (escape) {
                point += static_cast<char>(std::stoi(raw.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += raw[i];
            }
        }
        if (point == path.string()) return true;
    }
    return false;
}

// Writes through a temporary file renamed over the target; a mounted file cannot be
// replaced that way and is rewritten in place.
bool replaceFile(const fs::path& target, const std::string& content, std::string& error) {
    AtomicFileOptions readable;
    readable.mode = 0644;
    if (!isMountPoint(target) && writeFileAtomically(target, content, readable).ok()) return true;
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error = target.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, content);
    int saved = errno;
    ::close(fd);
    if (!written) error = target.string() + ": " + std::strerror(saved);
    return written;
}

bool writeStateFile(const fs::path& path, const std::string& content, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = path.parent_path().string() + ": " + ec.message();
        return false;
    }
    const AtomicFileWrite written = writeFileAtomically(path, content);
    if (!written.ok()) error = written.where.string() + ": " + std::strerror(written.error);
    return written.ok();
}

// Runs a program with these arguments (no shell) and gives its exit status and standard
// output; -1 when it could not run or did not finish in time.
int runProgram(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    std::string out;
    bool timedOut = false;
    char buffer[4096];
    while (true) {
        pollfd p{pipeFds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, kProgramTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status)) return -1;
    if (output) *output = out;
    return WEXITSTATUS(status);
}

bool isNameserverLine(const std::string& line) {
    auto tokens = words(line);
    return !tokens.empty() && tokens[0] == "nameserver";
}

// The servers of a lease file: "DNS=a b" (systemd-networkd, NetworkManager) or the last
// "option domain-name-servers a,b;" for the interface (dhclient).
std::vector<std::string> leaseServers(const std::string& content, const std::string& link) {
    std::vector<std::string> servers;
    std::string interface;
    for (const auto& line : lines(content)) {
        auto tokens = words(line);
        if (tokens.empty()) continue;
        if (line.rfind("DNS=", 0) == 0) {
            servers.clear();
            for (auto& token : words(line.substr(4)))
                if (auto server = ipv4Token(token)) servers.push_back(*server);
        } else if (tokens[0] == "interface" && tokens.size() > 1) {
            interface = tokens[1];
            std::erase(interface, '"');
            std::erase(interface, ';');
        } else if (tokens[0] == "option" && tokens.size() > 2 &&
                   tokens[1] == "domain-name-servers" && (interface.empty() || interface == link)) {
            servers.clear();
            std::string list;
            for (std::size_t i = 2; i < tokens.size(); ++i) list += tokens[i];
            std::erase(list, ';');
            std::string piece;
            std::istringstream in(list);
            while (std::getline(in, piece, ','))
                if (auto server = ipv4Token(piece)) servers.push_back(*server);
        }
    }
    return servers;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<std::string> resolvConfServers(const std::string& content) {
    std::vector<std::string> servers;
    for (const auto& line : lines(content)) {
        auto tokens = words(line);
        if (tokens.size() >= 2 && tokens[0] == "nameserver")
            if (auto server = ipv4Token(tokens[1])) servers.push_back(*server);
    }
    return servers;
}

std::string replaceResolvConfServers(const std::string& content,
                                     const std::vector<std::string>& servers) {
    std::string ours;
    for (const auto& server : servers) ours += "nameserver " + server + "\n";
    std::string out;
    bool placed = false;
    for (const auto& line : lines(content)) {
        if (isNameserverLine(line)) {
            if (!placed) out += ours;
            placed = true;
            continue;
        }
        out += line + "\n";
    }
    if (!placed) out += ours;
    return out;
}

bool LinuxDnsConfig::usesResolved() const {
    if (options_.backend != Backend::Automatic) return options_.backend == Backend::Resolved;
    std::error_code ec;
    if (!fs::exists(options_.resolvedSocket, ec)) return false;
    fs::path real = fs::weakly_canonical(options_.resolvConf, ec);
    if (!ec && real.string().rfind("/run/systemd/resolve/", 0) == 0) return true;
    auto content = readFile(options_.resolvConf, false);
    if (!content) return false;
    auto servers = resolvConfServers(*content);
    if (servers.empty()) return false;
    for (const auto& server : servers)
        if (server != "127.0.0.53" && server != "127.0.0.54") return false;
    return true;
}

std::optional<AdapterDnsServers> LinuxDnsConfig::readServers(const std::string& adapterName) {
    if (!safeLinkName(adapterName)) return std::nullopt;
    return usesResolved() ? readResolved(adapterName) : readResolvConf(adapterName);
}

DnsWrite LinuxDnsConfig::writeServers(const std::string& adapterName,
                                      const std::vector<std::string>& servers) {
    for (const auto& server : servers)
        if (!isDottedIpv4(server))
            return {DnsWriteStatus::Refused, "not a dotted IPv4 address: " + server};
    if (!safeLinkName(adapterName))
        return {DnsWriteStatus::Refused, "not an interface name: " + adapterName};
    return usesResolved() ? writeResolved(adapterName, servers) : writeResolvConf(servers);
}

DnsWrite LinuxDnsConfig::recoverLeftovers() {
    DnsWrite outcome;
    std::error_code ec;
    if (fs::exists(options_.stateDirectory / "resolv.conf.saved", ec))
        outcome = writeResolvConf({});
    for (fs::directory_iterator it(options_.stateDirectory, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        const std::string prefix = "resolved-", suffix = ".saved";
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            !endsWith(name, suffix))
            continue;
        std::string link = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!safeLinkName(link)) continue;
        DnsWrite restored = writeResolved(link, {});
        if (outcome.ok() && !restored.ok()) outcome = restored;
    }
    return outcome;
}

std::string LinuxDnsConfig::firstServer(const std::string& adapterName) {
    if (!safeLinkName(adapterName)) return {};
    if (usesResolved()) {
        auto servers = linkServers(adapterName);
        return servers && !servers->empty() ? servers->front() : std::string();
    }
    auto content = readFile(options_.resolvConf, true);
    if (!content) return {};
    auto servers = resolvConfServers(*content);
    return servers.empty() ? std::string() : servers.front();
}

std::vector<std::string> LinuxDnsConfig::dhcpServers(const std::string& adapterName) const {
    if (unsigned index = if_nametoindex(adapterName.c_str()); index != 0) {
        if (auto content = readFile(options_.networkdLeases / std::to_string(index), false)) {
            auto servers = leaseServers(*content, adapterName);
            if (!servers.empty()) return servers;
        }
    }
    auto scan = [&](const fs::path& directory, auto&& matches) -> std::vector<std::string> {
        std::error_code ec;
        std::vector<std::string> found;
        for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (!matches(name)) continue;
            if (auto content = readFile(it->path(), false)) {
                auto servers = leaseServers(*content, adapterName);
                if (!servers.empty()) found = servers;
            }
        }
        return found;
    };
    auto servers = scan(options_.networkManagerLeases, [&](const std::string& name) {
        return endsWith(name, "-" + adapterName + ".lease");
    });
    if (!servers.empty()) return servers;
    return scan(options_.dhclientLeases, [&](const std::string& name) {
        return name.find(adapterName) != std::string::npos &&
               (endsWith(name, ".leases") || endsWith(name, ".lease"));
    });
}

std::optional<AdapterDnsServers> LinuxDnsConfig::readResolvConf(const std::string& adapterName) {
    std::optional<std::string> content =
        readFile(options_.stateDirectory / "resolv.conf.saved", false);
    if (!content) content = readFile(options_.resolvConf, true);
    if (!content) return std::nullopt;
    AdapterDnsServers servers;
    auto dhcp = dhcpServers(adapterName);
    servers.dhcpNameServer = joined(dhcp, ' ');
    if (dhcp.empty()) servers.nameServer = joined(resolvConfServers(*content), ',');
    return servers;
}

DnsWrite LinuxDnsConfig::writeResolvConf(const std::vector<std::string>& servers) {
    const fs::path statePath = options_.stateDirectory / "resolv.conf.saved";
    std::error_code ec;
    fs::path target = fs::weakly_canonical(options_.resolvConf, ec);
    if (ec) target = options_.resolvConf;
    auto current = readFile(target, true);
    if (!current) return {DnsWriteStatus::Failed, target.string() + ": " + std::strerror(errno)};
    auto saved = readFile(statePath, false);
    const std::string& original = saved ? *saved : *current;

    std::string error;
    if (servers.empty() || servers == resolvConfServers(original)) {
        // The adapter's own servers: put back exactly what was there before the first change.
        if (!saved) return {};
        if (*current != original && !replaceFile(target, original, error))
            return {DnsWriteStatus::Failed, error};
        fs::remove(statePath, ec);
        return {};
    }
    if (!saved && !writeStateFile(statePath, original, error))
        return {DnsWriteStatus::Failed, error};
    if (!replaceFile(target, replaceResolvConfServers(original, servers), error))
        return {DnsWriteStatus::Failed, error};
    return {};
}

std::optional<std::vector<std::string>> LinuxDnsConfig::linkServers(
    const std::string& adapterName) const {
    std::string output;
    if (runProgram({options_.resolvectl, "--", "dns", adapterName}, &output) != 0)
        return std::nullopt;
    std::vector<std::string> servers;
    auto colon = output.find("):");
    if (colon == std::string::npos) return servers;
    for (auto& token : words(output.substr(colon + 2)))
        if (auto server = ipv4Token(token)) servers.push_back(*server);
    return servers;
}

std::optional<AdapterDnsServers> LinuxDnsConfig::readResolved(const std::string& adapterName) {
    std::vector<std::string> own;
    if (auto saved =
            readFile(options_.stateDirectory / ("resolved-" + adapterName + ".saved"), false)) {
        own = words(*saved);
    } else if (auto current = linkServers(adapterName)) {
        own = *current;
    } else {
        return std::nullopt;
    }
    AdapterDnsServers servers;
    auto dhcp = dhcpServers(adapterName);
    servers.dhcpNameServer = joined(dhcp, ' ');
    if (dhcp.empty() || own != dhcp) servers.nameServer = joined(own, ',');
    return servers;
}

DnsWrite LinuxDnsConfig::writeResolved(const std::string& adapterName,
                                       const std::vector<std::string>& servers) {
    const fs::path statePath = options_.stateDirectory / ("resolved-" + adapterName + ".saved");
    auto saved = readFile(statePath, false);
    std::error_code ec;
    if (servers.empty() && if_nametoindex(adapterName.c_str()) == 0) {
        // The link is gone (a tunnel that ended), and its servers with it.
        fs::remove(statePath, ec);
        return {};
    }
    std::vector<std::string> original;
    if (saved) {
        original = words(*saved);
    } else if (auto current = linkServers(adapterName)) {
        original = *current;
    } else {
        return {DnsWriteStatus::Failed, "resolvectl could not read the servers of " + adapterName};
    }

    if (servers.empty() || servers == original) {
        if (!saved) return {};
        std::vector<std::string> argv{options_.resolvectl, "--"};
        if (original.empty()) {
            argv.insert(argv.end(), {"revert", adapterName});
        } else {
            argv.insert(argv.end(), {"dns", adapterName});
            argv.insert(argv.end(), original.begin(), original.end());
        }
        if (runProgram(argv, nullptr) != 0)
            return {DnsWriteStatus::Failed, "resolvectl refused to restore " + adapterName};
        fs::remove(statePath, ec);
        return {};
    }
    std::string error;
    if (!saved && !writeStateFile(statePath, joined(original, '\n') + "\n", error))
        return {DnsWriteStatus::Failed, error};
    std::vector<std::string> argv{options_.resolvectl, "--", "dns", adapterName};
    argv.insert(argv.end(), servers.begin(), servers.end());
    if (runProgram(argv, nullptr) != 0)
        return {DnsWriteStatus::Failed, "resolvectl refused the servers for " + adapterName};
    return {};
}

}  // namespace norvak::platform
