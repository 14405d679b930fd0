#include "platform/linux/pinger_linux.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    const std::uint16_t sequence = nextSequence.fetch_add(1);
    std::vector<std::uint8_t> packet = echoPacket(identifier, sequence, request.payloadSize);

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr = *target;
    const Clock::time_point sent = Clock::now();
    const Clock::time_point deadline = sent + request.timeout;
    auto waited = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
    };

    if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                 sizeof destination) < 0) {
        if (isUnreachableError(errno)) result.outcome = EchoOutcome::NoReply;
        return result;
    }

    std::vector<std::uint8_t> buffer(packet.size() + 1024);
    result.outcome = EchoOutcome::NoReply;
    for (;;) {
        auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) break;
        pollfd waitFor{fd, POLLIN, 0};
        int ready = ::poll(&waitFor, 1, static_cast<int>(remaining.count()) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (waitFor.revents & POLLERR) {
            // A datagram socket reports a quoted ICMP error on its error queue.
            ::recv(fd, buffer.data(), buffer.size(), MSG_ERRQUEUE | MSG_DONTWAIT);
            break;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            break;
        }
        const std::uint8_t* icmp = buffer.data();
        std::size_t length = static_cast<std::size_t>(got);
        if (raw) {
            if (length < sizeof(iphdr)) continue;
            std::size_t ipLength = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
            if (length < ipLength) continue;
            icmp += ipLength;
            length -= ipLength;
        }
        Verdict verdict = judge(icmp, length, raw, identifier, sequence);
        if (verdict == Verdict::Reply && from.sin_addr.s_addr == target->s_addr) {
            result.outcome = EchoOutcome::Reply;
            break;
        }
        if (verdict == Verdict::Unreachable) break;
    }
    result.roundTrip = waited();
    return result;
}

}  // namespace norvak::platform
