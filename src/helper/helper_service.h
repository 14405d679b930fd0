#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helper/peer_authorizer.h"
#include "platform/dial_up.h"
#include "platform/dns_config.h"
#include "platform/registry.h"
#include "platform/remote/wire.h"
#include "platform/route_table.h"
#include "platform/services.h"

namespace norvak::helper {

// The privileged ports the helper serves; the registry is used for its machine root only.
struct PrivilegedPorts {
    platform::RouteTable& routes;
    platform::DnsConfig& dns;
    platform::DialUp& dialUp;
    platform::Services& services;
    platform::Registry& registry;
    // The machine registry's file, whose size is capped; empty: not checked.
    std::filesystem::path registryFile = {};
};

// What the helper keeps for one client at most: the machine registry's limits, and the
// entries a session may hold.
struct HelperLimits {
    std::size_t registryValueBytes = 4096;
    std::size_t registryValues = 256;  // values made through the helper
    std::uintmax_t registryFileBytes = 256 * 1024;
    std::size_t entries = 16;  // phonebook entries of one session
};

// One client connection and what it wrote and changed, so that its end can undo exactly
// that. Its phonebook entries and credentials are its own, held in memory only: no other
// session reads, rewrites or dials them, and they go with the session.
struct Session {
    std::uint64_t id = 0;
    Peer peer;
    std::map<std::string, platform::DialEntry> entries;
    std::map<std::string, platform::DialCredentials> credentials;
    std::map<platform::ConnectionHandle, std::string> handles;  // its links and their entries
    bool dialling = false;                                      // a dial of it is being started
    std::vector<platform::RouteRow> createdRoutes;
    std::vector<platform::RouteRow> removedDefaultRoutes;  // as they were, to put back
    std::set<std::string> dnsAdapters;                     // adapters given other servers
    std::set<std::uint32_t> ipv6Blocks;                    // metrics of its IPv6 blocks
    std::string payload;  // the binary payload of the reply being made
};

// Serves the wire requests of client sessions on the privileged ports. Every request is
// checked field by field before a port is called. One session at a time owns the network:
// the one holding a link (or dialling one) or the local network block; while it does, the
// other sessions' changing route and DNS requests and dials are refused, their reads
// answered. A session may only undo what it did itself (its routes; the default routes it
// removed for the local network block, put back exactly as they were), and when it ends,
// its routes, DNS changes and tunnels go, in that order, then the default routes come
// back. Route and DNS port calls are serialised; dialling, hanging up and the machine
// registry run outside that lock. Logs to stderr: one line per change and per refusal,
// never a secret.
class HelperService {
  public:
    explicit HelperService(PrivilegedPorts ports, HelperLimits limits = {})
        : ports_(ports), limits_(limits) {}

    std::unique_ptr<Session> openSession(const Peer& peer);
    // What to send back for one request line: the reply line with its line break, and the
    // reply's payload, if any.
    std::string handleLine(Session& session, const std::string& line);
    // Undoes what the session changed and forgets what it wrote; call once when its
    // connection ended.
    void closeSession(Session& session);
    // Logs a peer refused before it was served.
    void logRefused(const Peer& peer, const std::string& detail) const;

    // Whether the network journal left by an earlier helper was undone in full at this
    // helper's start (true when there was none); told in every hello, so that a window
    // whose helper died knows when its network changes are really gone.
    void setNetworkRestoredAtStart(bool restored) { networkRestoredAtStart_ = restored; }

    // For tests: waits until `count` sessions have ended (false after `timeout`).
    bool waitForEndedSessions(std::size_t count, std::chrono::milliseconds timeout);

  private:
    using Json = platform::wire::Json;
    using Lock = std::unique_lock<std::mutex>;
    Json dispatch(Session& session, const std::string& op, const Json& request, Lock& lock);
    Json routeRequest(Session& session, const std::string& op, const Json& request);
    Json dnsRequest(Session& session, const std::string& op, const Json& request);
    Json dialRequest(Session& session, const std::string& op, const Json& request, Lock& lock);
    Json serviceRequest(Session& session, const std::string& op, const Json& request);
    Json registryRequest(Session& session, const std::string& op, const Json& request);
    Json deleteRoute(Session& session, const platform::RouteRow& row);
    Json createRoute(Session& session, platform::RouteRow row);
    Json changeIpv6Block(Session& session, bool block, std::uint32_t metric);
    Json dial(Session& session, const std::string& name, Lock& lock);
    // The session that owns the network when it is not `session`: a refusal to send back.
    std::optional<Json> refuseWhenOwnedElsewhere(const Session& session, const std::string& op);
    bool ownsNetwork(const Session& session);
    bool owns(const Session& session, platform::ConnectionHandle handle) const;
    void log(const Session& session, const std::string& text) const;

    PrivilegedPorts ports_;
    bool networkRestoredAtStart_ = true;
    HelperLimits limits_;
    std::mutex mutex_;  // the sessions' bookkeeping and the route and DNS port calls
    std::uint64_t nextSession_ = 1;
    std::map<std::uint64_t, Session*> sessions_;
    std::mutex registryMutex_;
    std::size_t registryValuesMade_ = 0;
    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    std::size_t ended_ = 0;
};

}  // namespace norvak::helper
