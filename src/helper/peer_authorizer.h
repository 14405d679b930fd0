#pragma once

#include <sys/types.h>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/remote/wire.h"

namespace norvak::helper {

// Who is at the other end of a client connection, as the kernel recorded it at connect.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // The peer process's supplementary groups (SO_PEERGROUPS); unknown on kernels without it.
    std::vector<gid_t> groups;
    bool groupsKnown = false;
};

// The credentials and groups of a connected Unix socket's peer; nullopt when unreadable.
std::optional<Peer> peerOf(int socket);

// Why a peer may not use the helper. The window words `reason` (one of the wire's refusal
// reasons) in its interface language, with the peer's user name and the group that would
// let it in; `detail` is for the log.
struct Refusal {
    std::string reason;
    std::string detail;
    std::string user;
    std::string group;

    // The refused reply, the connection's only one: the helper closes it.
    platform::wire::Json reply() const;
};

// Decides whether a peer may use the helper, by one rule a user can predict: root may; a
// member of the configured group may, whether or not polkit runs; anyone else is asked of
// polkit with interaction allowed, so the installed policy lets the active local user in
// without a password and anyone else in who authenticates as an administrator through the
// desktop's polkit agent. Where polkit cannot be asked (no pkcheck, no polkit daemon), or
// when told to leave it out, the group is the only way in.
class PeerAuthorizer {
  public:
    enum class Mode { GroupThenPolkit, GroupOnly };

    struct Options {
        Mode mode = Mode::GroupThenPolkit;
        std::string group = "norvak";
        std::string pkcheck = "pkcheck";
        std::string action = "org.norvak.helper.connect";
    };

    // The group is looked up at once, and kept (see groupId()).
    explicit PeerAuthorizer(Options options) : options_(std::move(options)) { groupId(); }

    // nullopt when allowed, else why not. Asking polkit may wait for the user to answer an
    // authentication dialog.
    std::optional<Refusal> authorize(const Peer& peer) const;
    // Whether authorize() answers without asking polkit (root, a member, group mode).
    bool decidesAtOnce(const Peer& peer) const;
    // The refusal of a peer whose credentials could not be read.
    Refusal unknownPeer() const;

  private:
    enum class Polkit { Allowed, Denied, NoAgent, Dismissed, Unavailable };
    Polkit askPolkit(const Peer& peer) const;
    bool inGroup(const Peer& peer) const;
    // The group's number: the database's answer, or the last good one when it has none now.
    std::optional<gid_t> groupId() const;
    Refusal refusal(const char* reason, const std::string& detail, uid_t uid) const;

    Options options_;
    mutable std::mutex groupMutex_;
    mutable std::optional<gid_t> knownGroup_;
};

}  // namespace norvak::helper
