#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace norvak::test {

// Runs `work` with the calling thread in the named network namespace (/run/netns/NAME) and
// puts the thread back into its own afterwards; sockets made in `work` stay in that
// namespace. False when the namespace cannot be entered.
bool inNamespace(const std::string& name, const std::function<void()>& work);

// A host on the outside of a test network, in a namespace of its own: a TCP service that
// tells each connection the address it came from (one line, then it closes), on IPv4 and
// IPv6, and a DNS server that records the source of each query and answers it with
// "no such name". What it saw can be read while it runs.
class OutsideHost {
  public:
    static constexpr std::uint16_t kWhoAmIPort = 4000;

    OutsideHost() = default;
    ~OutsideHost();
    OutsideHost(const OutsideHost&) = delete;
    OutsideHost& operator=(const OutsideHost&) = delete;

    // Starts serving in namespace `ns`; the reason when it could not.
    std::optional<std::string> start(const std::string& ns);
    // The sources of the DNS queries so far.
    std::vector<std::string> dnsSources() const;

  private:
    void serve();

    std::vector<int> sockets_;  // TCP v4, TCP v6, UDP 53
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> dnsSources_;
};

// What the outside host at `address` says the address of this end is, through a TCP
// connection from this namespace; nullopt when no connection could be made within
// `timeoutMs` (no route, unreachable, nothing answers).
std::optional<std::string> addressSeenBy(const std::string& address, int timeoutMs = 10000);

// Every frame that the computer sends on a wire, seen from the wire's far end (an
// interface in another namespace): frames that are not on `allowed`'s list are leaks.
// ARP and IPv6 neighbour discovery are never leaks.
class UplinkWatch {
  public:
    UplinkWatch() = default;
    ~UplinkWatch();
    UplinkWatch(const UplinkWatch&) = delete;
    UplinkWatch& operator=(const UplinkWatch&) = delete;

    // Watches `interfaceName` in namespace `ns`; IPv4 packets to the `allowed` dotted
    // addresses are not leaks. The reason when it cannot watch.
    std::optional<std::string> start(const std::string& ns, const std::string& interfaceName,
                                     std::set<std::string> allowed);
    // The leaks since the start or the last clear: one line each ("IPv4 10.90.0.2 -> 8.8.8.8
    // proto 17"), at most the first 50.
    std::vector<std::string> leaks() const;
    void clear();
    // IPv4 packets to allowed addresses seen so far (the tunnel's own).
    std::uint64_t allowedPackets() const { return allowed_; }

  private:
    void watch();

    int socket_ = -1;
    int wake_[2] = {-1, -1};
    std::set<std::string> allowedAddresses_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> leaks_;
    std::atomic<std::uint64_t> allowed_{0};
};

}  // namespace norvak::test
