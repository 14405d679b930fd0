#include "helper/peer_authorizer.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/program_runner.h"

extern char** environ;

namespace norvak::helper {
namespace {

// The process's start time in clock ticks (field 22 of /proc/PID/stat): with it, polkit
// checks the very process that connected, not a later one that reused its number.
std::optional<std::string> startTimeOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    return field;
}

}  // namespace

std::optional<Peer> peerOf(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    Peer peer{credentials.pid, credentials.uid, credentials.gid, {}, false};
    // The groups the kernel recorded for the peer at connect: its process's own, read
    // without asking the account database, which may be changing at that moment.
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        socklen_t size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) == 0) {
            groups.resize(size / sizeof(gid_t));
            peer.groups = std::move(groups);
            peer.groupsKnown = true;
            break;
        }
        if (errno != ERANGE) break;
        groups.resize(size / sizeof(gid_t) + 1);
    }
    return peer;
}

platform::wire::Json Refusal::reply() const {
    platform::wire::Json reply =
        platform::wire::errorReply(platform::wire::kRefused, "not allowed: " + detail);
    reply["reason"] = reason;
    reply["user"] = user;
    reply["group"] = group;
    reply["closed"] = true;
    return reply;
}

bool PeerAuthorizer::decidesAtOnce(const Peer& peer) const {
    return options_.mode == Mode::GroupOnly || peer.uid == 0 || inGroup(peer);
}

std::optional<Refusal> PeerAuthorizer::authorize(const Peer& peer) const {
    namespace wire = platform::wire;
    if (peer.uid == 0 || inGroup(peer)) return std::nullopt;
    const std::string notMember = "not a member of the group \"" + options_.group + "\"";
    if (options_.mode == Mode::GroupOnly) return refusal(wire::kNotInGroup, notMember, peer.uid);
    switch (askPolkit(peer)) {
        case Polkit::Allowed:
            return std::nullopt;
        case Polkit::Denied:
            return refusal(wire::kDenied, notMember + ", and polkit does not allow it", peer.uid);
        case Polkit::NoAgent:
            return refusal(wire::kNeedsAdministrator,
                           notMember + ", and no polkit agent could ask for an administrator",
                           peer.uid);
        case Polkit::Dismissed:
            return refusal(wire::kDismissed,
                           notMember + ", and the polkit authentication was dismissed", peer.uid);
        case Polkit::Unavailable:
            break;
    }
    return refusal(wire::kNotInGroup, notMember + ", and polkit cannot be asked", peer.uid);
}

Refusal PeerAuthorizer::unknownPeer() const {
    return {platform::wire::kDenied, "no peer credentials", {}, options_.group};
}

Refusal PeerAuthorizer::refusal(const char* reason, const std::string& detail, uid_t uid) const {
    std::string user = std::to_string(uid);
    passwd entry{};
    passwd* known = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &known) == 0 && known)
        user = known->pw_name;
    return {reason, detail, user, options_.group};
}

PeerAuthorizer::Polkit PeerAuthorizer::askPolkit(const Peer& peer) const {
    std::optional<std::string> start = startTimeOf(peer.pid);
    if (!start) return Polkit::Denied;  // the process is gone
    const std::string process =
        std::to_string(peer.pid) + "," + *start + "," + std::to_string(peer.uid);
    // With interaction allowed, polkit asks the agent of the peer's session (when there is
    // one) for an administrator's password where the policy wants it.
    std::vector<std::string> argv{options_.pkcheck, "--action-id", options_.action,
                                  "--process",      process,       "--allow-user-interaction"};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    posix_spawnattr_t attributes;
    platform::defaultSignalAttributes(attributes);
    int spawned = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return Polkit::Unavailable;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return Polkit::Unavailable;
    // pkcheck's exit codes; anything else (126, 127) means polkit could not be asked.
    switch (WEXITSTATUS(status)) {
        case 0:
            return Polkit::Allowed;
        case 1:
            return Polkit::Denied;
        case 2:
            return Polkit::NoAgent;
        case 3:
            return Polkit::Dismissed;
        default:
            return Polkit::Unavailable;
    }
}

std::optional<gid_t> PeerAuthorizer::groupId() const {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    int error;
    while ((error = ::getgrnam_r(options_.group.c_str(), &entry, buffer.data(), buffer.size(),
                                 &found)) == ERANGE &&
           buffer.size() < (std::size_t(1) << 22))
        buffer.resize(buffer.size() * 4);
    std::lock_guard lock(groupMutex_);
    // The group's number, once known, is kept: a lookup that fails for a moment (the
    // account database cannot be opened, or a module after it answers "no such group")
    // must not turn the group's members away.
    if (error == 0 && found) knownGroup_ = found->gr_gid;
    return knownGroup_;
}

bool PeerAuthorizer::inGroup(const Peer& peer) const {
    const std::optional<gid_t> wanted = groupId();
    if (!wanted) return false;
    // The process's own groups first: a member's window (logged in after joining the
    // group) has it there, and nothing else is looked up.
    if (peer.groupsKnown &&
        std::find(peer.groups.begin(), peer.groups.end(), *wanted) != peer.groups.end())
        return true;
    // Otherwise the account database: a member who has not logged in again since joining.
    passwd user{};
    passwd* known = nullptr;
    std::vector<char> userBuffer(16384);
    if (::getpwuid_r(peer.uid, &user, userBuffer.data(), userBuffer.size(), &known) != 0 || !known)
        return false;
    if (known->pw_gid == *wanted) return true;
    int count = 256;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(known->pw_name, known->pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), *wanted) != groups.end();
}

}  // namespace norvak::helper
