/*
 * Runs the privileged helper's Unix-socket server. It listens on a path it binds, or on a socket
 * adopted from systemd. run() polls a wake pipe, the listener and refused connections still
 * lingering. It checks each accepted peer's credentials and limits, then hands allowed ones to
 * detached threads running serve(). clients_ and perUser_ are shared with those threads under
 * clientsMutex_. run() ends only after stop() and after every serving thread has removed its
 * connection.
 */
#include "helper/helper_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/linux/local_socket.h"
#include "platform/remote/wire.h"

namespace norvak::helper {

namespace wire = platform::wire;

// systemd passes its first socket as descriptor 3. Only that one is used, and only when LISTEN_PID
// names this process.
int socketFromSystemd() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (!pid || !fds || std::atol(pid) != static_cast<long>(::getpid()) || std::atoi(fds) < 1)
        return -1;
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    return 3;
}

namespace {

// A refused connection's peer may still be sending its first request when the refusal
// goes out: the helper stops writing, and closes once the peer read or wrote, ended, or
// after this long; a few such connections at a time at most, any more are closed at once.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr std::size_t kMaxLingering = 128;

// The reserve descriptor lets accept succeed once when the process runs out of descriptors.
int openSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace

HelperServer::HelperServer(HelperService& service, const PeerAuthorizer& authorizer,
                           ConnectionLimits limits)
    : service_(service), authorizer_(authorizer), limits_(limits), spare_(openSpare()) {
    // Without the wake pipe, run() returns at once.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HelperServer::~HelperServer() {
    stop();
    if (listener_ >= 0) ::close(listener_);
    if (!boundPath_.empty()) ::unlink(boundPath_.c_str());
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
    if (spare_ >= 0) ::close(spare_);
}

bool HelperServer::listenOn(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!platform::unixSocketAddress(path, address)) {
        error = "socket path empty or too long";
        return false;
    }
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A single mkdir covers the usual case; create_directories handles missing parents. Failures
    // are ignored here and surface when bind fails.
    if (!directory.empty() && ::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        std::error_code ec;
        std::filesystem::create_directories(directory, ec);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::unlink(path.c_str());
    // The socket file is born with its final mode: nothing is changed on the path after
    // bind, where a link could have taken its place.
    const mode_t mask = ::umask(0111);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // errno is saved before umask and listen run, so the message names bind's own error.
    const int bindError = errno;
    ::umask(mask);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        error = path + ": " + std::strerror(bound ? errno : bindError);
        ::close(fd);
        return false;
    }
    listener_ = fd;
    boundPath_ = path;
    return true;
}

void HelperServer::stop() {
    stopping_ = true;
    if (wake_[1] >= 0) {
        char byte = 1;
        // write on a non-blocking pipe cannot block, which keeps stop() usable from a signal
        // handler.
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }
}

void HelperServer::refuse(int client, const wire::Json& reply) {
    const std::string line = wire::dump(reply) + "\n";
    // A fresh connection's send buffer takes the line whole; a peer that never reads
    // costs nothing more.
    [[maybe_unused]] ssize_t n =
        ::send(client, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
}

void HelperServer::run() {
    if (wake_[0] < 0 || listener_ < 0) return;
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<int, Clock::time_point>> lingering;
    auto closeLingering = [&](std::size_t i) {
        ::close(lingering[i].first);
        lingering.erase(lingering.begin() + static_cast<std::ptrdiff_t>(i));
    };
    bool acceptPaused = false;  // no descriptor could be had: wait a little before more
    while (!stopping_) {
        // The poll entries are the wake pipe at 0, the listener at 1, and lingering connection i
        // at 2 + i.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // While paused, the listener stays in the poll list with no events, so pending connections
        // wait in the backlog.
        if (acceptPaused) fds[1].events = 0;
        for (const auto& [fd, until] : lingering) fds.push_back({fd, POLLIN | POLLRDHUP, 0});
        int timeout = acceptPaused ? 100 : -1;
        if (!lingering.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                lingering.front().second - Clock::now());
            // The front entry always has the earliest deadline, since every entry gets the same
            // linger time. One millisecond is added because the cast truncates: 0.4 ms left gives
            // a timeout of 1, so poll wakes after the deadline rather than just before it.
            int wait = static_cast<int>(std::max<std::int64_t>(left.count(), 0)) + 1;
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        acceptPaused = false;
        // Iterating backwards keeps the indices still to visit aligned with their fds entries
        // while entries are erased.
        for (std::size_t i = lingering.size(); i-- > 0;)
            if (fds[2 + i].revents || Clock::now() >= lingering[i].second) closeLingering(i);
        if (!(fds[1].revents & POLLIN)) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno != EMFILE && errno != ENFILE) {
                // Short of kernel memory, accepting pauses for 100 ms; other errors are retried on
                // the next poll.
                if (errno == ENOBUFS || errno == ENOMEM) acceptPaused = true;
                continue;
            }
            // No descriptor left: the reserve one takes the connection to refuse it.
            if (spare_ >= 0) {
                ::close(spare_);
                spare_ = -1;
                client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            }
            if (client >= 0) {
                Refusal full{wire::kTooManyConnections, "no descriptor left", {}, {}};
                service_.logRefused(peerOf(client).value_or(Peer{}), full.detail);
                refuse(client, full.reply());
                ::close(client);
            }
            spare_ = openSpare();
            // If the reserve could not be reopened or the retry failed, accepting pauses so the
            // loop does not spin.
            if (spare_ < 0 || client < 0) acceptPaused = true;
            continue;
        }
        std::optional<Peer> peer = peerOf(client);
        std::optional<Refusal> refusal;
        bool authorized = false;
        if (!peer) {
            refusal = authorizer_.unknownPeer();
        } else if (authorizer_.decidesAtOnce(*peer)) {
            refusal = authorizer_.authorize(*peer);
            authorized = !refusal;
        }
        if (!refusal && peer) {
            std::lock_guard lock(clientsMutex_);
            // The counts are read under the mutex because serving threads decrement them as they
            // end.
            if (clients_.size() >= limits_.total || perUser_[peer->uid] >= limits_.perUser) {
                Refusal busy{wire::kTooManyConnections,
                             clients_.size() >= limits_.total
                                 ? "the helper serves as many connections as it can"
                                 : "this user has as many connections as the helper serves",
                             {},  // the window names its own user
                             {}};
                refusal = busy;
            } else {
                clients_.push_back(client);
                ++perUser_[peer->uid];
                std::thread([this, client, p = *peer, authorized] {
                    serve(client, p, authorized);
                }).detach();
                continue;
            }
        }
        // Here refusal is always set: the peer is unknown, was refused at once, or is over a
        // limit.
        service_.logRefused(peer.value_or(Peer{}), refusal->detail);
        refuse(client, refusal->reply());
        if (lingering.size() < kMaxLingering)
            lingering.emplace_back(client, Clock::now() + kLingerTime);
        else
            ::close(client);
    }
    for (std::size_t i = lingering.size(); i-- > 0;) closeLingering(i);
    // Ending the connections ends their sessions, which undoes their changes.
    std::unique_lock lock(clientsMutex_);
    // Shutting the sockets makes each thread's recv return, so every serve() reaches done() and
    // the wait can finish.
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
    clientsChanged_.wait(lock, [this] { return clients_.empty(); });
}

void HelperServer::serve(int client, Peer peer, bool authorized) {
    // Runs on every exit path of serve(): it frees the counts, closes the socket and wakes run()'s
    // final wait.
    auto done = [&] {
        std::lock_guard lock(clientsMutex_);
        clients_.remove(client);
        if (--perUser_[peer.uid] == 0) perUser_.erase(peer.uid);
        ::close(client);
        clientsChanged_.notify_all();
    };
    if (!authorized) {
        // Asking polkit may take as long as its dialog is open; nothing is read meanwhile.
        if (std::optional<Refusal> refusal = authorizer_.authorize(peer)) {
            service_.logRefused(peer, refusal->detail);
            refuse(client, refusal->reply());
            done();
            return;
        }
    }
    std::unique_ptr<Session> session = service_.openSession(peer);

    std::string buffer;
    bool skipping = false;  // inside a line that was too long
    // Loops over partial sends. A false result ends the connection.
    auto reply = [&](const std::string& line) {
        std::size_t sent = 0;
        while (sent < line.size()) {
            ssize_t n = ::send(client, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    };
    std::vector<char> chunk(16384);
    bool open = true;
    while (open) {
        ssize_t n = ::recv(client, chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
        std::size_t end;
        while (open && (end = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            // Drops the tail of an overlong line up to its newline, which was already answered
            // with an error.
            if (skipping) {
                skipping = false;
                continue;
            }
            open = reply(service_.handleLine(*session, line));
        }
        // Whatever remains after the complete lines is one partial line, so its size alone decides
        // whether it is too long. The error is sent once per such line.
        if (buffer.size() > wire::kMaxRequestBytes) {
            buffer.clear();
            buffer.shrink_to_fit();
            if (!skipping)
                open = reply(wire::dump(wire::errorReply(wire::kBadRequest, "request too long")) +
                             "\n");
            skipping = true;
        }
        // Gives back memory after a burst, without shrinking below the chunk size on every read.
        if (buffer.empty() && buffer.capacity() > chunk.size()) buffer.shrink_to_fit();
    }
    // The session is closed whether the peer ended, a receive failed or a reply could not be sent.
    service_.closeSession(*session);
    done();
}

}  // namespace norvak::helper
