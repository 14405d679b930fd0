/*
 * Sends newline-terminated JSON requests to the helper over a Unix stream socket and reads back
 * one JSON reply line, optionally followed by a binary payload whose size the reply gives in
 * payloadBytes. One mutex guards the socket, the buffered unread bytes in pending_ and the lost
 * handler, and every method ending in Locked expects that mutex to be held already. call connects
 * when first needed, replaces a connection it finds closed, and turns each failure into an error
 * reply of kind unreachable. The lost handler is copied under the lock and run only after the lock
 * is released.
 */
#include "platform/remote/helper_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/local_socket.h"

namespace norvak::platform::remote {
namespace {

using Clock = std::chrono::steady_clock;

// The socket path appears twice in the text: once as where the helper was looked for, and once as
// the argument for starting it by hand.
std::string howToStart(const std::string& path) {
    return "The Norvak network helper is not reachable at " + path +
           ". Install the norvak package, or start the helper with "
           "\"sudo systemctl start norvak-helper.socket\" (without systemd: "
           "\"sudo norvak-helper --socket " +
           path + "\").";
}

}  // namespace

std::string HelperChannel::defaultSocketPath() {
    // An unset variable and an empty one both fall back to the fixed path under /run.
    const char* path = std::getenv("NORVAK_HELPER_SOCKET");
    return path && *path ? path : "/run/norvak/helper.sock";
}

HelperChannel::HelperChannel(std::string socketPath) : socketPath_(std::move(socketPath)) {}

HelperChannel::~HelperChannel() {
    // closeLocked runs here without taking the mutex, so no other thread may still be inside call
    // when the channel is destroyed.
    closeLocked();
}

void HelperChannel::setLostHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    lostHandler_ = std::move(handler);
}

void HelperChannel::closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Clearing pending_ keeps leftover bytes from the old connection from being read as the start
    // of a reply on the next one.
    pending_.clear();
}

bool HelperChannel::connectLocked(std::string& problem) {
    sockaddr_un address;
    // The reason goes into problem rather than errno, so that call can put it into the unreachable
    // text; fd_ stays -1 unless connect succeeds.
    if (!unixSocketAddress(socketPath_, address)) {
        problem = "socket path empty or too long";
        return false;
    }
    // SOCK_CLOEXEC keeps the socket out of programs this process starts with exec.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool HelperChannel::peerClosedLocked() const {
    // A zero timeout makes this a check that never waits; POLLRDHUP also reports a peer that shut
    // down its writing side. A poll error, or nothing ready, counts as still open.
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // Nothing is ever sent unasked: anything readable now is the end of the connection.
    return true;
}

bool HelperChannel::sendLocked(const std::string& line) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL makes a send on a closed socket fail with an error instead of raising
        // SIGPIPE; the loop continues after short writes and after EINTR.
        ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool HelperChannel::receiveLocked(Clock::time_point deadline) {
    while (true) {
        // The time left is recomputed on every pass, so a retry after EINTR never waits past the
        // deadline; with less than one whole millisecond left the cast truncates to 0 and the read
        // gives up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[65536];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero from recv is the peer's orderly close, and it ends the read just like an error
        // does.
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

std::optional<std::string> HelperChannel::readLineLocked(Clock::time_point deadline) {
    // searched remembers how much of pending_ was already scanned, so each new chunk is searched
    // only from where the last scan stopped.
    std::size_t searched = 0;
    while (true) {
        std::size_t end = pending_.find('\n', searched);
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            // The newline is erased together with the line, while the bytes after it (a payload or
            // later data) stay buffered.
            pending_.erase(0, end + 1);
            return line;
        }
        searched = pending_.size();
        // Once more than kMaxReplyBytes are buffered without a newline, the read gives up instead
        // of growing the buffer further.
        if (pending_.size() > wire::kMaxReplyBytes || !receiveLocked(deadline)) return std::nullopt;
    }
}

std::optional<std::string> HelperChannel::readBytesLocked(std::size_t size,
                                                          Clock::time_point deadline) {
    // Reserving the full size up front avoids repeated reallocation while a large payload arrives
    // in chunks of up to 64 KiB.
    if (pending_.capacity() < size) pending_.reserve(size);
    while (pending_.size() < size)
        if (!receiveLocked(deadline)) return std::nullopt;
    std::string bytes = pending_.substr(0, size);
    pending_.erase(0, size);
    return bytes;
}

std::optional<wire::Json> HelperChannel::lastWordLocked() {
    char buffer[4096];
    ssize_t n;
    // Takes what the helper already sent without waiting, stops adding once kMaxRequestBytes are
    // buffered, and accepts only a first line that parses as an object with a true closed flag.
    while ((n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0 &&
           pending_.size() < wire::kMaxRequestBytes)
        pending_.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    wire::Json reply = wire::Json::parse(pending_.substr(0, end), nullptr, false);
    if (!reply.is_object() || !wire::flagOr(reply, "closed")) return std::nullopt;
    return reply;
}

wire::Json HelperChannel::unreachable(const std::string& problem) const {
    return wire::errorReply(kUnreachable, howToStart(socketPath_) + " (" + problem + ")");
}

wire::Json HelperChannel::call(const wire::Json& request, std::chrono::milliseconds timeout,
                               std::string* payload) {
    std::function<void()> lost;
    wire::Json reply;
    {
        std::lock_guard lock(mutex_);
        const std::string line = wire::dump(request) + "\n";
        bool sent = false;
        // A connection found broken is replaced once; a fresh one that fails is the answer.
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            // A peer that closed since the last call is noticed before sending, so the request
            // goes over a fresh connection instead of being lost.
            if (fd_ >= 0 && peerClosedLocked()) {
                closeLocked();
                lost = lostHandler_;
            }
            // Reached on the first call and after a close; if connect fails, the loop ends at once
            // without a second attempt.
            if (fd_ < 0) {
                std::string problem;
                if (!connectLocked(problem)) {
                    reply = unreachable(problem);
                    break;
                }
            }
            sent = sendLocked(line);
            if (!sent) {
                // A helper that refused this connection said why before closing it.
                if (std::optional<wire::Json> last = lastWordLocked()) {
                    reply = std::move(*last);
                    closeLocked();
                    break;
                }
                // With no refusal to report, the broken connection is dropped and the second pass
                // reconnects; if that send fails too, the loop ends with sent false and reply
                // null, which gives "the connection broke".
                closeLocked();
                lost = lostHandler_;
            }
        }
        if (sent) {
            // The deadline starts after sending, and the reply line and the payload share it.
            const auto deadline = Clock::now() + timeout;
            std::optional<std::string> answer = readLineLocked(deadline);
            if (answer) reply = wire::Json::parse(*answer, nullptr, false);
            // bytes starts as an empty string, so a reply without payloadBytes passes the check
            // below; it becomes nullopt when the declared size is not an unsigned number, exceeds
            // kMaxReplyBytes, or does not fully arrive.
            std::optional<std::string> bytes = std::string();
            if (answer && reply.is_object() && reply.contains("payloadBytes")) {
                const wire::Json& size = reply["payloadBytes"];
                bytes =
                    size.is_number_unsigned() && size.get<std::uint64_t>() <= wire::kMaxReplyBytes
                        ? readBytesLocked(size.get<std::size_t>(), deadline)
                        : std::nullopt;
            }
            if (!answer || !bytes) {
                // After a failed read the position in the stream is unknown, so the connection is
                // closed and the next call starts afresh.
                closeLocked();
                lost = lostHandler_;
                reply = unreachable("the helper ended the connection or did not answer");
            } else if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean()) {
                // The connection is closed but the lost handler is not armed, because the
                // connection itself delivered a line.
                closeLocked();
                reply = unreachable("the helper's reply was not understood");
            } else {
                if (payload) *payload = std::move(*bytes);
                // The helper's last word (a refusal): it closed the connection.
                if (wire::flagOr(reply, "closed")) closeLocked();
            }
        } else if (reply.is_null()) {
            reply = unreachable("the connection broke");
        }
    }
    // Running the handler outside the lock lets it call back into this channel without deadlocking
    // on the non-recursive mutex.
    if (lost) lost();
    return reply;
}

std::optional<std::string> HelperChannel::probe() {
    // There are three outcomes: an accepted hello gives nullopt, an unreachable helper gives the
    // channel's own how-to-start text, and any other error reply is treated as a refusal of this
    // user.
    wire::Json reply = call({{"op", "hello"}, {"version", wire::kProtocolVersion}});
    if (wire::flagOr(reply, "ok")) return std::nullopt;
    if (wire::textOr(reply, "kind") == kUnreachable) return wire::textOr(reply, "error");
    return "The Norvak network helper refused this user: " + wire::textOr(reply, "error") +
           " Ask the administrator to allow network changes for this user.";
}

}  // namespace norvak::platform::remote
