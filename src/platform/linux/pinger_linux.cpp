#include "platform/linux/pinger_linux.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace norvak::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxPayload = 65507 - sizeof(icmphdr);

std::atomic<std::uint16_t> nextSequence{1};
std::atomic<std::uint16_t> nextRawIdentifier{static_cast<std::uint16_t>(::getpid())};

class SocketGuard {
  public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

  private:
    int fd_;
};

std::optional<in_addr> resolveIpv4(const std::string& address) {
    in_addr result{};
    if (::inet_pton(AF_INET, address.c_str(), &result) == 1) return result;
    if (address.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    result = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return result;
}

std::uint16_t checksum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (length % 2 != 0) sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<std::uint16_t>(~sum));
}

std::vector<std::uint8_t> echoPacket(std::uint16_t identifier, std::uint16_t sequence,
                                     std::size_t payloadSize) {
    std::vector<std::uint8_t> packet(sizeof(icmphdr) + payloadSize);
    for (std::size_t i = 0; i < payloadSize; ++i) {
        packet[sizeof(icmphdr) + i] = static_cast<std::uint8_t>('a' + i % 23);
    }
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = htons(identifier);
    header.un.echo.sequence = htons(sequence);
    std::memcpy(packet.data(), &header, sizeof header);
    header.checksum = checksum(packet.data(), packet.size());
    std::memcpy(packet.data(), &header, sizeof header);
    return packet;
}

enum class Verdict { Ignore, Reply, Unreachable };

// Judges one received ICMP message (without IP header). On a datagram socket the kernel
// has already matched the identifier, so only the sequence is compared there.
Verdict judge(const std::uint8_t* icmp, std::size_t length, bool raw, std::uint16_t identifier,
              std::uint16_t sequence) {
    if (length < sizeof(icmphdr)) return Verdict::Ignore;
    icmphdr header{};
    std::memcpy(&header, icmp, sizeof header);
    auto matches = [&](const icmphdr& h) {
        return ntohs(h.un.echo.sequence) == sequence && (!raw || ntohs(h.un.echo.id) == identifier);
    };
    if (header.type == ICMP_ECHOREPLY) return matches(header) ? Verdict::Reply : Verdict::Ignore;
    if (header.type != ICMP_DEST_UNREACH && header.type != ICMP_TIME_EXCEEDED) {
        return Verdict::Ignore;
    }
    // An error message quotes the IP header and the first 8 bytes of our request.
    const std::uint8_t* quoted = icmp + sizeof(icmphdr);
    std::size_t quotedLength = length - sizeof(icmphdr);
    if (quotedLength < sizeof(iphdr)) return Verdict::Ignore;
    std::size_t ipLength = static_cast<std::size_t>(quoted[0] & 0x0F) * 4;
    if (quotedLength < ipLength + sizeof(icmphdr)) return Verdict::Ignore;
    icmphdr original{};
    std::memcpy(&original, quoted + ipLength, sizeof original);
    return original.type == ICMP_ECHO && matches(original) ? Verdict::Unreachable : Verdict::Ignore;
}

bool isUnreachableError(int error) {
    return error == ENETUNREACH || error == EHOSTUNREACH || error == ECONNREFUSED ||
           error == EHOSTDOWN || error == ENETDOWN;
}

// Every raw ICMP socket is handed a copy of every ICMP message the machine receives, on
// loopback the requests too: with many echoes at once, the others' messages fill the
// receive queue and crowd out the one reply this socket waits for. The kernel keeps only
// replies and the errors "unreachable" and "time exceeded" (ICMP_FILTER), and of those
// only what carries this echo's identifier (a socket filter). What was queued before the
// filters were in place is drained, so the queue is empty when the request goes out.
bool filterRawSocket(int fd, std::uint16_t identifier) {
    icmp_filter types{};
    types.data = ~(1U << ICMP_ECHOREPLY | 1U << ICMP_DEST_UNREACH | 1U << ICMP_TIME_EXCEEDED);
    if (::setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types) != 0) return false;

    // The packet starts at the IP header. A reply carries the identifier in its own echo
    // header; an error quotes the request's IP header and echo header after its own.
    std::array<sock_filter, 15> program{{
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                         // X: at the ICMP header
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                          // its type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 8, 0),      // to the identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_DEST_UNREACH, 1, 0),   // to the quote
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TIME_EXCEEDED, 0, 9),  // else drop
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),      // the quoted IP header's first byte
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0F),  // its length in words
        BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),     // in bytes
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),     // past the error's IP header
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_K, 8),     // past the error's ICMP header
        BPF_STMT(BPF_MISC | BPF_TAX, 0),            // X: at the quoted echo header
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),      // the echo identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),  // keep all of it
        BPF_STMT(BPF_RET | BPF_K, 0),           // drop
    }};
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0) {
        return false;
    }
    std::array<std::uint8_t, 256> discard{};
    while (::recv(fd, discard.data(), discard.size(), MSG_DONTWAIT) >= 0) {
    }
    return true;
}

// One echo on its way: where its answer comes in and what it must match.
struct Echo {
    int fd;
    bool raw;
    std::uint16_t identifier;
    std::uint16_t sequence;
    in_addr target;
    std::size_t packetSize;
};

// Reads the echo's socket until its reply comes (true), an error about it comes, or the
// deadline passes.
bool awaitAnswer(const Echo& echo, Clock::time_point deadline) {
    std::vector<std::uint8_t> buffer(echo.packetSize + 1024);
    for (;;) {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) return false;
        pollfd waitFor{echo.fd, POLLIN, 0};
        int ready = ::poll(&waitFor, 1, static_cast<int>(remaining.count()) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        if (waitFor.revents & POLLERR) {
            // A datagram socket reports a quoted ICMP error on its error queue.
            ::recv(echo.fd, buffer.data(), buffer.size(), MSG_ERRQUEUE | MSG_DONTWAIT);
            return false;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t got = ::recvfrom(echo.fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        const std::uint8_t* icmp = buffer.data();
        std::size_t length = static_cast<std::size_t>(got);
        if (echo.raw) {
            if (length < sizeof(iphdr)) continue;
            std::size_t ipLength = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
            if (length < ipLength) continue;
            icmp += ipLength;
            length -= ipLength;
        }
        Verdict verdict = judge(icmp, length, echo.raw, echo.identifier, echo.sequence);
        if (verdict == Verdict::Reply && from.sin_addr.s_addr == echo.target.s_addr) return true;
        if (verdict == Verdict::Unreachable) return false;
    }
}

}  // namespace

int LinuxPinger::openSocket(bool& raw) {
    if (kind_ != SocketKind::RawOnly && !datagramRefused_.load()) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0 || kind_ == SocketKind::DatagramOnly) {
            raw = false;
            return fd;
        }
        if (errno == EACCES || errno == EPERM || errno == EPROTONOSUPPORT ||
            errno == ESOCKTNOSUPPORT) {
            datagramRefused_.store(true);
        }
    }
    if (kind_ == SocketKind::DatagramOnly) return -1;
    raw = true;
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

EchoResult LinuxPinger::echo(const EchoRequest& request) {
    EchoResult result;
    std::optional<in_addr> target = resolveIpv4(request.address);
    if (!target || request.payloadSize > kMaxPayload) return result;

    bool raw = false;
    int fd = openSocket(raw);
    if (fd < 0) return result;
    SocketGuard guard(fd);

    int ttl = request.ttl;
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return result;
    int on = 1;
    if (!raw) ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);

    const std::uint16_t identifier = raw ? nextRawIdentifier.fetch_add(1) : 0;
    if (raw && !filterRawSocket(fd, identifier)) return result;
    const std::uint16_t sequence = nextSequence.fetch_add(1);
    std::vector<std::uint8_t> packet = echoPacket(identifier, sequence, request.payloadSize);

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr = *target;
    const Clock::time_point sent = Clock::now();
    if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                 sizeof destination) < 0) {
        if (isUnreachableError(errno)) result.outcome = EchoOutcome::NoReply;
        return result;
    }
    const Echo echo{fd, raw, identifier, sequence, *target, packet.size()};
    result.outcome =
        awaitAnswer(echo, sent + request.timeout) ? EchoOutcome::Reply : EchoOutcome::NoReply;
    result.roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
    return result;
}

}  // namespace norvak::platform
