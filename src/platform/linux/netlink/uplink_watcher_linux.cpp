#include "platform/linux/netlink/uplink_watcher_linux.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/linux/netlink/route_table_linux.h"

namespace norvak::platform {

namespace {

// Events come in bursts (an interface going takes its addresses and routes with it): the
// tables are read once the socket stayed quiet this long, or after kBurstLimitMs at most.
constexpr int kQuietMs = 150;
constexpr int kBurstLimitMs = 1000;

// Reads what the socket holds, without looking at it: every event means "read again".
// False when the socket failed (not merely empty).
bool drain(int socket) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0 && errno == EINTR) continue;
        // ENOBUFS: events were lost; reading the tables again covers them.
        return n < 0 && errno == ENOBUFS;
    }
}

// nullopt when the tables cannot be read now.
std::optional<UplinkFacts> readFacts() {
    LinuxRouteTable tables;
    RouteRead routes = tables.readRoutes();
    AdapterRead adapters = tables.readAdapters();
    if (!routes.ok() || !adapters.ok()) return std::nullopt;
    return uplinkFactsOf(routes.rows, adapters.rows, isClientLinkName);
}

}  // namespace

bool isClientLinkName(const std::string& name) {
    return name.size() == 11 && name.starts_with("nvk") &&
           name.find_first_not_of("0123456789abcdef", 3) == std::string::npos;
}

UplinkFacts uplinkFactsOf(const std::vector<RouteRow>& routes,
                          const std::vector<AdapterRecord>& adapters,
                          bool (*ours)(const std::string& interfaceName)) {
    auto adapterOf = [&](std::uint32_t index) -> const AdapterRecord* {
        for (const AdapterRecord& adapter : adapters)
            if (adapter.index == index) return &adapter;
        return nullptr;
    };
    std::optional<RouteRow> best;
    for (const RouteRow& row : routes) {
        if (row.destination != 0 || row.mask != 0 || row.nextHop == 0 || row.type == 2) continue;
        const AdapterRecord* adapter = adapterOf(row.interfaceIndex);
        if (adapter && ours && ours(adapter->name)) continue;
        if (!best || row.metric[0] < best->metric[0]) best = row;
    }
    UplinkFacts facts;
    if (!best) return facts;
    facts.present = true;
    facts.gateway = dottedAddress(best->nextHop);
    facts.interfaceIndex = best->interfaceIndex;
    if (const AdapterRecord* adapter = adapterOf(best->interfaceIndex)) {
        facts.interfaceName = adapter->name;
        for (const AdapterAddress& address : adapter->addresses)
            facts.addresses.push_back(address.address);
        std::sort(facts.addresses.begin(), facts.addresses.end());
    }
    return facts;
}

LinuxUplinkWatcher::~LinuxUplinkWatcher() {
    stop();
}

void LinuxUplinkWatcher::start(Changed changed) {
    stop();
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) return;  // no netlink: nothing is watched, nothing breaks
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    int wake[2];
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(socket);
        return;
    }
    std::lock_guard lock(mutex_);
    wakeWrite_ = wake[1];
    thread_ = std::thread([this, changed = std::move(changed), socket, wakeRead = wake[0]] {
        run(changed, socket, wakeRead);
        ::close(socket);
        ::close(wakeRead);
    });
}

void LinuxUplinkWatcher::stop() {
    std::thread thread;
    int wake = -1;
    {
        std::lock_guard lock(mutex_);
        thread = std::move(thread_);
        wake = std::exchange(wakeWrite_, -1);
    }
    if (wake >= 0) {
        (void)!::write(wake, "x", 1);
        ::close(wake);
    }
    if (thread.joinable()) thread.join();
}

void LinuxUplinkWatcher::run(Changed changed, int socket, int wake) {
    // Subscribed before the first read: no change between the two is missed.
    UplinkFacts facts = readFacts().value_or(UplinkFacts{});
    if (changed) changed(facts);
    pollfd waits[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents) return;
        if (!drain(socket)) return;
        // Wait for the burst to end.
        int waited = 0;
        while (waited < kBurstLimitMs) {
            int ready = ::poll(waits, 2, kQuietMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            if (waits[1].revents) return;
            if (!drain(socket)) return;
            waited += kQuietMs;
        }
        std::optional<UplinkFacts> now = readFacts();
        if (!now || *now == facts) continue;
        facts = *now;
        if (changed) changed(facts);
    }
}

}  // namespace norvak::platform
