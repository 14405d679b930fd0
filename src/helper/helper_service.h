#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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
};

// One client connection and what it changed, so that its end can undo exactly that.
struct Session {
    std::uint64_t id = 0;
    Peer peer;
    std::optional<Refusal> refusal;  // why the peer may not use the helper
    std::vector<platform::RouteRow> createdRoutes;
    std::vector<platform::RouteRow> removedDefaultRoutes;  // to put back at the end
    std::set<std::string> dnsAdapters;                     // adapters given other servers
    std::set<std::uint32_t> ipv6Blocks;                    // metrics of its IPv6 blocks
    std::set<platform::ConnectionHandle> handles;          // connections it dialled
    std::string payload;  // the binary payload of the reply being made
};

// Serves the wire requests of client sessions on the privileged ports. Every request is
// checked field by field before a port is called; a session may only undo what it did
// itself (its routes; the default route it removed for the local network block), and
// when it ends, its tunnels are hung up and its route and DNS changes undone. Port calls
// are serialised. Logs to stderr: one line per change and per refusal, never a secret.
class HelperService {
  public:
    explicit HelperService(PrivilegedPorts ports) : ports_(ports) {}

    std::unique_ptr<Session> openSession(const Peer& peer, std::optional<Refusal> refusal);
    // What to send back for one request line: the reply line with its line break, and the
    // reply's payload, if any.
    std::string handleLine(Session& session, const std::string& line);
    // Undoes what the session changed; call once when its connection ended.
    void closeSession(Session& session);

    // Whether the network journal left by an earlier helper was undone in full at this
    // helper's start (true when there was none); told in every hello, so that a window
    // whose helper died knows when its network changes are really gone.
    void setNetworkRestoredAtStart(bool restored) { networkRestoredAtStart_ = restored; }

    // For tests: waits until `count` sessions have ended (false after `timeout`).
    bool waitForEndedSessions(std::size_t count, std::chrono::milliseconds timeout);

  private:
    using Json = platform::wire::Json;
    Json dispatch(Session& session, const std::string& op, const Json& request);
    Json routeRequest(Session& session, const std::string& op, const Json& request);
    Json dnsRequest(Session& session, const std::string& op, const Json& request);
    Json dialRequest(Session& session, const std::string& op, const Json& request);
    Json serviceRequest(Session& session, const std::string& op, const Json& request);
    Json registryRequest(const std::string& op, const Json& request);
    Json deleteRoute(Session& session, const platform::RouteRow& row);
    Json createRoute(Session& session, const platform::RouteRow& row);
    Json changeIpv6Block(Session& session, bool block, std::uint32_t metric);
    // Another session's live connection, if any.
    std::optional<platform::ConnectionHandle> heldElsewhere(const Session& session);
    bool owns(const Session& session, platform::ConnectionHandle handle) const;
    void log(const Session& session, const std::string& text) const;

    PrivilegedPorts ports_;
    bool networkRestoredAtStart_ = true;
    std::mutex mutex_;  // one port call at a time
    std::uint64_t nextSession_ = 1;
    std::map<platform::ConnectionHandle, std::uint64_t> handleOwners_;
    std::map<std::string, uid_t> credentialWriters_;  // entry name -> who stored them
    std::mutex endedMutex_;
    std::condition_variable endedChanged_;
    std::size_t ended_ = 0;
};

}  // namespace norvak::helper
