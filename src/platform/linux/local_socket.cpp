/*
 * Unix stream sockets for short line-based requests between two runs of the program. LocalListener
 * binds a private socket file and hands out waiting connections, readAvailable and writeAll move
 * bytes on them without blocking for long, and askLocal is the client side, sending one line and
 * waiting for one line back. Every descriptor here is opened non-blocking and close-on-exec, so
 * waiting happens only through poll in waitUntil.
 */
#include "platform/linux/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace norvak::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `end`; false on time-out or error.
bool waitUntil(int fd, short events, Clock::time_point end) {
    // The time left is worked out again on each pass, so a poll cut short by a signal resumes with
    // what remains; under one millisecond left counts as none.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{fd, events, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

bool unixSocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must both fit sun_path, so a path of exactly sizeof
    // sun_path characters is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

LocalListener::~LocalListener() {
    if (fd_ >= 0) ::close(fd_);
}

bool LocalListener::listen(const std::string& path) {
    sockaddr_un address;
    // A listener that already has a socket refuses to listen again.
    if (fd_ >= 0 || !unixSocketAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket file (and only a socket file) left by a run that died is replaced.
    struct stat existing {};
    // lstat does not follow links, so a symbolic link or other file at the path is left alone and
    // bind then fails on it.
    if (::lstat(path.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) ::unlink(path.c_str());
    // The file is created private: no moment in which another user could connect.
    const mode_t previous = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    // Up to 8 connections may wait to be accepted.
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

int LocalListener::accept() {
    if (fd_ < 0) return -1;
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Only an interrupted call is retried; with nobody waiting the non-blocking accept fails
        // with EAGAIN and -1 is returned.
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

LocalRead readAvailable(int fd, std::string& buffer, std::size_t limit) {
    bool got = false;
    char chunk[256];
    // Example: limit 64 with 60 bytes already in buffer reads at most 4 more; a buffer already at
    // the limit gives Nothing without reading.
    while (buffer.size() < limit) {
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, limit - buffer.size()), 0);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
            got = true;
            continue;
        }
        // A closed peer, or any error other than an interruption or an empty socket, gives Closed
        // even when bytes came earlier in this call; those bytes stay in buffer.
        if (n == 0) return LocalRead::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return LocalRead::Closed;
    }
    return got ? LocalRead::Data : LocalRead::Nothing;
}

bool writeAll(int fd, const std::string& text) {
    // The one second counts for the whole text, not for each wait.
    const auto end = Clock::now() + std::chrono::seconds(1);
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error return instead of SIGPIPE; a
        // return of 0 counts as failure.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitUntil(fd, POLLOUT, end)) return false;
        } else {
            return false;
        }
    }
    return true;
}

void closeConnection(int fd) {
    if (fd >= 0) ::close(fd);
}

std::optional<std::string> askLocal(const std::string& path, const std::string& line,
                                    std::chrono::milliseconds deadline) {
    // The deadline runs from here and bounds the wait for the answer; the write has its own
    // second.
    const auto end = Clock::now() + deadline;
    sockaddr_un address;
    if (!unixSocketAddress(path, address)) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> answer;
    // A Unix socket connects at once or is refused; a full backlog says EAGAIN.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        writeAll(fd, line)) {
        std::string received;
        // An answer reaching 64 bytes without a line end, or a peer that closes first, gives
        // nullopt.
        constexpr std::size_t kMaxAnswer = 64;
        while (waitUntil(fd, POLLIN, end)) {
            const LocalRead read = readAvailable(fd, received, kMaxAnswer);
            // Anything after the first line end is dropped.
            if (const auto lineEnd = received.find('\n'); lineEnd != std::string::npos) {
                answer = received.substr(0, lineEnd);
                break;
            }
            if (read == LocalRead::Closed || received.size() >= kMaxAnswer) break;
        }
    }
    ::close(fd);
    return answer;
}

}  // namespace norvak::platform
