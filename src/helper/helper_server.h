#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>

#include "helper/helper_service.h"
#include "helper/peer_authorizer.h"

namespace norvak::helper {

// Accepts client connections on a listening Unix socket and serves each on a thread of its
// own: the peer is authorized once, then every request line gets one reply line. A line
// longer than the request limit is answered with an error and skipped. When a connection
// ends (the window closed, crashed or was killed) its session is closed, which undoes its
// changes.
class HelperServer {
  public:
    HelperServer(HelperService& service, const PeerAuthorizer& authorizer);
    ~HelperServer();
    HelperServer(const HelperServer&) = delete;
    HelperServer& operator=(const HelperServer&) = delete;

    // Binds and listens on `path` (its directory is made when missing, a stale socket
    // replaced); anyone may connect, authorization is per peer. False with `error` set.
    bool listenOn(const std::string& path, std::string& error);
    // Serves a socket that already listens (handed over by systemd).
    void adopt(int listeningSocket) { listener_ = listeningSocket; }

    // Accepts until stop(); returns after every client thread ended.
    void run();
    // Safe from any thread and from a signal handler.
    void stop();

  private:
    void serve(int client);

    HelperService& service_;
    const PeerAuthorizer& authorizer_;
    int listener_ = -1;
    std::string boundPath_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex clientsMutex_;
    std::condition_variable clientsChanged_;
    std::list<int> clients_;  // connections being served, each by a detached thread
};

// The socket systemd passed (LISTEN_FDS for this process), or -1.
int socketFromSystemd();

}  // namespace norvak::helper
