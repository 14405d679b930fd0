/*
 * Lets a request handler reach the raw socket its request came in on and tell whether the client
 * has gone. connectionSocket walks the process's descriptors and matches each socket's peer, then
 * its local port; clientClosed polls that socket without blocking.
 */
#include "devbackend/server/client_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <system_error>

namespace norvak::devbackend {

namespace {

struct Endpoint {
    std::string address;
    int port = -1;
};

std::optional<Endpoint> endpointOf(const sockaddr_storage& storage) {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
        if (!inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) return std::nullopt;
        return Endpoint{text, ntohs(in.sin_port)};
    }
    if (storage.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
        if (!inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text)) return std::nullopt;
        return Endpoint{text, ntohs(in6.sin6_port)};
    }
    // Families other than IPv4 and IPv6 give nullopt, so such descriptors never match.
    return std::nullopt;
}

std::optional<Endpoint> localEnd(int socket) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::nullopt;
    return endpointOf(storage);
}

std::optional<Endpoint> remoteEnd(int socket) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::nullopt;
    return endpointOf(storage);
}

}  // namespace

std::optional<int> connectionSocket(int localPort, const std::string& remoteAddress,
                                    int remotePort) {
    std::error_code error;
    // If /proc/self/fd cannot be opened, the error goes into `error`, the loop runs zero times and
    // the result is nullopt.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int socket = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), socket).ec != std::errc())
            continue;
        std::optional<Endpoint> remote = remoteEnd(socket);
        // Descriptors that are not connected sockets fail getpeername and are skipped. The address
        // is compared as text in inet_ntop's form, so the caller must pass it in that form.
        if (!remote || remote->port != remotePort || remote->address != remoteAddress) continue;
        std::optional<Endpoint> local = localEnd(socket);
        if (local && local->port == localPort) return socket;
    }
    return std::nullopt;
}

bool clientClosed(int socket) {
    pollfd watched{socket, POLLIN | POLLRDHUP, 0};
    // A zero timeout makes poll return at once; a poll failure counts as closed.
    if (poll(&watched, 1, 0) < 0) return true;
    if (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
    if (!(watched.revents & POLLIN)) return false;
    char byte = 0;
    // When the socket is readable with no hang-up flag, a peeked read of 0 bytes means an orderly
    // close. Pending data or a failed non-blocking peek counts as still open, and the byte stays
    // queued.
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace norvak::devbackend
