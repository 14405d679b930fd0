#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "helper/helper_service.h"
#include "helper/peer_authorizer.h"

namespace norvak::helper {

// How many connections the helper serves at once.
struct ConnectionLimits {
    std::size_t perUser = 8;
    std::size_t total = 64;
};

// Accepts client connections on a listening Unix socket. Each peer is checked as it is
// accepted, before a byte of it is read: a refused peer gets its refusal and is closed at
// once, as is one beyond the connection limits; an allowed one is served on a thread of its
// own, one reply line per request line. A line longer than the request limit is answered
// with an error and skipped, so a connection never holds more than about one request.
// When a connection ends (the window closed, crashed or was killed) its session is
// closed, which undoes its changes. Without descriptors left, new connections are refused
// one by one (a descriptor is kept in reserve for that) rather than left waiting.
class HelperServer {
  public:
    HelperServer(HelperService& service, const PeerAuthorizer& authorizer,
                 ConnectionLimits limits = {});
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Binds and listens on `path` (its directory is made when missing, a stale socket
    // replaced); the socket is made with its final mode, open to anyone (authorization is
    // per peer). False with `error` set.
    bool listenOn(const std::string& path, std::string& error);
    // Serves a socket that already listens (handed over by systemd).
    void adopt(int listeningSocket) { listener_ = listeningSocket; }

    // Accepts until stop(); returns after every client thread ended.
    void run();
    // Safe from any thread and from a signal handler.
    void stop();

  private:
    // Sends the refusal as the connection's only line and ends the sending side; the
    // caller closes the connection.
    void refuse(int client, const platform::wire::Json& reply);
    void serve(int client, Peer peer, bool authorized);

    HelperService& service_;
    const PeerAuthorizer& authorizer_;
    ConnectionLimits limits_;
    int listener_ = -1;
    int spare_ = -1;  // closed to accept and refuse when no descriptor is left
    std::string boundPath_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex clientsMutex_;
    std::condition_variable clientsChanged_;
    std::list<int> clients_;  // connections being served, each by a detached thread
    std::map<uid_t, std::size_t> perUser_;
};

// The socket systemd passed (LISTEN_FDS for this process), or -1.
int socketFromSystemd();

}  // namespace norvak::helper
