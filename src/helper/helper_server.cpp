#include "helper/helper_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/linux/local_socket.h"
#include "platform/remote/wire.h"

namespace norvak::helper {

namespace wire = platform::wire;

int socketFromSystemd() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (!pid || !fds || std::atol(pid) != static_cast<long>(::getpid()) || std::atoi(fds) < 1)
        return -1;
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    return 3;
}

HelperServer::HelperServer(HelperService& service, const PeerAuthorizer& authorizer)
    : service_(service), authorizer_(authorizer) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

HelperServer::~HelperServer() {
    stop();
    if (listener_ >= 0) ::close(listener_);
    if (!boundPath_.empty()) ::unlink(boundPath_.c_str());
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool HelperServer::listenOn(const std::string& path, std::string& error) {
    sockaddr_un address;
    if (!platform::unixSocketAddress(path, address)) {
        error = "socket path empty or too long";
        return false;
    }
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (!directory.empty() && !std::filesystem::exists(directory, ec)) {
        std::filesystem::create_directories(directory, ec);
        ::chmod(directory.c_str(), 0755);
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 16) != 0) {
        error = path + ": " + std::strerror(errno);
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
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }
}

void HelperServer::run() {
    if (wake_[0] < 0 || listener_ < 0) return;
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(clientsMutex_);
        clients_.push_back(client);
        std::thread([this, client] { serve(client); }).detach();
    }
    // Ending the connections ends their sessions, which undoes their changes.
    std::unique_lock lock(clientsMutex_);
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
    clientsChanged_.wait(lock, [this] { return clients_.empty(); });
}

void HelperServer::serve(int client) {
    std::optional<Peer> peer = peerOf(client);
    std::optional<Refusal> refusal =
        peer ? authorizer_.authorize(*peer) : authorizer_.unknownPeer();
    std::unique_ptr<Session> session = service_.openSession(peer.value_or(Peer{}), refusal);

    std::string buffer;
    bool skipping = false;  // inside a line that was too long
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
    char chunk[65536];
    bool open = true;
    while (open) {
        ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while (open && (end = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (skipping) {
                skipping = false;
                continue;
            }
            open = reply(service_.handleLine(*session, line));
        }
        if (buffer.size() > wire::kMaxRequestBytes) {
            buffer.clear();
            if (!skipping)
                open = reply(wire::dump(wire::errorReply(wire::kBadRequest, "request too long")) +
                             "\n");
            skipping = true;
        }
    }
    service_.closeSession(*session);
    std::lock_guard lock(clientsMutex_);
    clients_.remove(client);
    ::close(client);
    clientsChanged_.notify_all();
}

}  // namespace norvak::helper
