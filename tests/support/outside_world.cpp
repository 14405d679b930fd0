/*
 * Provides the far side of a test network. An outside host echoes each TCP client's address and
 * records DNS query sources, and a client asks that host which address it sees. A raw-socket
 * watcher flags frames on a wire that go to destinations outside an allowed set. OutsideHost and
 * UplinkWatch open their sockets inside the target namespace through inNamespace, then serve them
 * from a background thread. A pipe wakes that thread for shutdown, and a mutex guards the lists
 * tests read while it runs.
 */
#include "support/outside_world.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <tuple>

namespace norvak::test {

namespace {

// Any family other than IPv4 or IPv6 gives an empty string, since the buffer starts zeroed.
std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

int listener(int family, int type, std::uint16_t port) {
    int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        length = sizeof in;
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // The address stays all zeros, the wildcard. IPV6_V6ONLY keeps this socket to IPv6, so it
        // can share the port with the IPv4 listener.
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        length = sizeof in6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One byte on the pipe wakes the thread's poll. The descriptors are closed only after the join, so
// the thread never polls a closed one. It also works when start stopped early: -1 ends are skipped
// and a thread that never started is not joined.
void wakeAndJoin(int (&wake)[2], std::thread& thread) {
    if (wake[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t written = ::write(wake[1], &byte, 1);
    }
    if (thread.joinable()) thread.join();
    for (int& fd : wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool isNeighbourDiscovery(const unsigned char* ipv6, std::size_t length) {
    // Byte 6 of the IPv6 header is the next header, and byte 40 is the first byte after the fixed
    // 40-byte header. So the ICMPv6 type is read only when no extension header comes between them.
    if (length < 48 || ipv6[6] != 58) return false;  // next header: ICMPv6
    const unsigned char type = ipv6[40];
    return (type >= 133 && type <= 137) || type == 143;  // NDP, MLDv2 report
}

}  // namespace

bool inNamespace(const std::string& name, const std::function<void()>& work) {
    int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    // setns moves only the calling thread. own is opened first so that the thread can return to
    // its current namespace afterwards.
    bool entered = own >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (entered) {
        work();
        ::setns(own, CLONE_NEWNET);
    }
    if (own >= 0) ::close(own);
    if (target >= 0) ::close(target);
    return entered;
}

OutsideHost::~OutsideHost() {
    wakeAndJoin(wake_, thread_);
    for (int fd : sockets_) ::close(fd);
}

std::optional<std::string> OutsideHost::start(const std::string& ns) {
    bool entered = inNamespace(ns, [&] {
        // The order matters, since serve() indexes sockets_ as TCP v4, TCP v6, then UDP 53.
        for (auto [family, type, port] : {std::tuple{AF_INET, SOCK_STREAM, kWhoAmIPort},
                                          std::tuple{AF_INET6, SOCK_STREAM, kWhoAmIPort},
                                          std::tuple{AF_INET, SOCK_DGRAM, std::uint16_t{53}}})
            sockets_.push_back(listener(family, type, port));
    });
    if (!entered) return "cannot enter the namespace " + ns;
    for (int fd : sockets_)
        if (fd < 0) return std::string("cannot listen in ") + ns + ": " + std::strerror(errno);
    if (::pipe2(wake_, O_CLOEXEC) != 0) return "no pipe";
    thread_ = std::thread([this] { serve(); });
    return std::nullopt;
}

std::vector<std::string> OutsideHost::dnsSources() const {
    std::lock_guard lock(mutex_);
    return dnsSources_;
}

void OutsideHost::serve() {
    for (;;) {
        pollfd fds[4] = {{sockets_[0], POLLIN, 0},
                         {sockets_[1], POLLIN, 0},
                         {sockets_[2], POLLIN, 0},
                         {wake_[0], POLLIN, 0}};
        if (::poll(fds, 4, -1) < 0) continue;
        // The wake pipe is checked before the sockets, so shutdown wins even with traffic pending.
        if (fds[3].revents) return;
        for (int i = 0; i < 2; ++i) {
            if (!fds[i].revents) continue;
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            int client =
                ::accept4(sockets_[i], reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (client < 0) continue;
            const std::string line = addressText(peer) + "\n";
            [[maybe_unused]] ssize_t sent = ::send(client, line.data(), line.size(), MSG_NOSIGNAL);
            ::close(client);
        }
        if (fds[2].revents) {
            unsigned char query[512];
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            ssize_t size = ::recvfrom(sockets_[2], query, sizeof query, 0,
                                      reinterpret_cast<sockaddr*>(&peer), &length);
            // 12 bytes is the size of a DNS header; anything shorter is dropped, neither recorded
            // nor answered.
            if (size < 12) continue;
            {
                std::lock_guard lock(mutex_);
                dnsSources_.push_back(addressText(peer));
            }
            // Echoing the query with only its header flags changed keeps its id and question, so
            // the resolver takes the reply as the answer to its query.
            query[2] |= 0x80;                  // a response
            query[3] = (query[3] & 0xF0) | 3;  // no such name
            ::sendto(sockets_[2], query, static_cast<std::size_t>(size), 0,
                     reinterpret_cast<sockaddr*>(&peer), length);
        }
    }
}

std::optional<std::string> addressSeenBy(const std::string& address, int timeoutMs) {
    addrinfo hints{};
    // AI_NUMERICHOST makes getaddrinfo parse only a numeric address and never query DNS.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(OutsideHost::kWhoAmIPort);
    if (getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    // The socket is non-blocking, so connect returns at once. Each poll below waits at most
    // timeoutMs, and a refused connection shows up as a failed recv.
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    std::optional<std::string> seen;
    if (fd >= 0 &&
        (::connect(fd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS)) {
        std::string line;
        pollfd wait{fd, POLLIN, 0};
        // Reads until a newline arrives and keeps the text before it. End of file, an error or a
        // silent timeout leaves seen empty.
        while (::poll(&wait, 1, timeoutMs) > 0) {
            char buffer[128];
            ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
            if (size <= 0) break;
            line.append(buffer, static_cast<std::size_t>(size));
            if (line.find('\n') != std::string::npos) {
                seen = line.substr(0, line.find('\n'));
                break;
            }
        }
    }
    if (fd >= 0) ::close(fd);
    freeaddrinfo(found);
    return seen;
}

UplinkWatch::~UplinkWatch() {
    wakeAndJoin(wake_, thread_);
    if (socket_ >= 0) ::close(socket_);
}

std::optional<std::string> UplinkWatch::start(const std::string& ns,
                                              const std::string& interfaceName,
                                              std::set<std::string> allowed) {
    allowedAddresses_ = std::move(allowed);
    std::string problem;
    bool entered = inNamespace(ns, [&] {
        const unsigned index = ::if_nametoindex(interfaceName.c_str());
        // ETH_P_ALL captures every protocol; binding to the interface index limits capture to that
        // one interface. An unknown name gives index 0, which is reported below.
        socket_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = static_cast<int>(index);
        if (index == 0 || socket_ < 0 ||
            ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            problem = "cannot watch " + interfaceName + ": " + std::strerror(errno);
    });
    if (!entered) return "cannot enter the namespace " + ns;
    if (!problem.empty()) return problem;
    if (::pipe2(wake_, O_CLOEXEC) != 0) return "no pipe";
    thread_ = std::thread([this] { watch(); });
    return std::nullopt;
}

std::vector<std::string> UplinkWatch::leaks() const {
    std::lock_guard lock(mutex_);
    return leaks_;
}

void UplinkWatch::clear() {
    std::lock_guard lock(mutex_);
    leaks_.clear();
}

void UplinkWatch::watch() {
    unsigned char frame[2048];
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        ssize_t size = ::recvfrom(socket_, frame, sizeof frame, 0,
                                  reinterpret_cast<sockaddr*>(&from), &length);
        // Only what arrives from the computer's side of the wire.
        if (size < 14 || from.sll_pkttype == PACKET_OUTGOING) continue;
        // Bytes 12 and 13 are the EtherType in network order; the packet follows the 14-byte
        // Ethernet header.
        const unsigned type = (frame[12] << 8) | frame[13];
        const unsigned char* packet = frame + 14;
        const auto bytes = static_cast<std::size_t>(size) - 14;
        std::string leak;
        // Bytes 12 and 16 of an IPv4 header hold the source and destination, and byte 9 holds the
        // protocol. Only the destination is checked against allowed.
        if (type == ETH_P_IP && bytes >= 20) {
            char source[INET_ADDRSTRLEN], destination[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, packet + 12, source, sizeof source);
            inet_ntop(AF_INET, packet + 16, destination, sizeof destination);
            if (allowedAddresses_.count(destination))
                ++allowed_;
            else
                leak = std::string("IPv4 ") + source + " -> " + destination + " proto " +
                       std::to_string(packet[9]);
        } else if (type == ETH_P_IPV6 && bytes >= 40) {
            // In IPv6 the source sits at byte 8 and the destination at byte 24. No IPv6
            // destination is ever allowed, so every packet other than neighbour discovery is a
            // leak.
            if (!isNeighbourDiscovery(packet, bytes)) {
                char source[INET6_ADDRSTRLEN], destination[INET6_ADDRSTRLEN];
                inet_ntop(AF_INET6, packet + 8, source, sizeof source);
                inet_ntop(AF_INET6, packet + 24, destination, sizeof destination);
                leak = std::string("IPv6 ") + source + " -> " + destination + " next header " +
                       std::to_string(packet[6]);
            }
        } else if (type != ETH_P_ARP) {
            // Short IPv4 and IPv6 frames land here too and are reported by their type number.
            leak = "ethernet type " + std::to_string(type);
        }
        if (leak.empty()) continue;
        std::lock_guard lock(mutex_);
        // Only the first 50 leaks are kept; later ones are dropped and not counted.
        if (leaks_.size() < 50) leaks_.push_back(leak);
    }
}

}  // namespace norvak::test
