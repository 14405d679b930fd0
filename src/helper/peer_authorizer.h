#pragma once

#include <sys/types.h>
#include <optional>
#include <string>

namespace norvak::helper {

// Who is at the other end of a client connection, as the kernel recorded it at connect.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The credentials of a connected Unix socket's peer; nullopt when unreadable.
std::optional<Peer> peerOf(int socket);

// Decides whether a peer may use the helper. Root always may. Otherwise polkit is asked
// about the helper's action for the peer's process (allowed for the active local user
// without a password by the installed policy); where polkit cannot be asked (no pkcheck, no
// polkit daemon) or when told to, only members of the configured group may.
class PeerAuthorizer {
  public:
    enum class Mode { PolkitThenGroup, GroupOnly };

    struct Options {
        Mode mode = Mode::PolkitThenGroup;
        std::string group = "netdev";
        std::string pkcheck = "pkcheck";
        std::string action = "org.norvak.helper.connect";
    };

    explicit PeerAuthorizer(Options options) : options_(std::move(options)) {}

    // nullopt when allowed, else why not (for the log and the refusal reply).
    std::optional<std::string> authorize(const Peer& peer) const;

  private:
    // 0 allowed, 1 refused, -1 polkit could not be asked.
    int askPolkit(const Peer& peer) const;
    bool inGroup(const Peer& peer) const;

    Options options_;
};

}  // namespace norvak::helper
