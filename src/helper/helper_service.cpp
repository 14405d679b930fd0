/*
 * Turns each JSON request line from a client session into a reply line, and carries out the route,
 * neighbour, adapter and DNS requests on the privileged ports. handleLine parses and checks the
 * line, then dispatch picks a handler by the part of the op before its first dot. It takes mutex_
 * for every family except hello and registry. Before any change, the handler asks
 * refuseWhenOwnedElsewhere whether another session owns the network, and each change that succeeds
 * is recorded in the Session (createdRoutes, removedDefaultRoutes, dnsAdapters, ipv6Blocks) so
 * that the session's end can undo it. The route table read travels as a binary payload after the
 * reply line.
 */
#include "helper/helper_service.h"

#include <net/if.h>
#include <algorithm>
#include <iostream>

namespace norvak::helper {

namespace wire = platform::wire;
using platform::RouteRow;
using wire::BadRequest;
using Json = wire::Json;

namespace {

// Compares only destination, mask, gateway, interface index and first metric; fields such as the
// system protocol and preferred source are ignored, so a route recorded with those zeroed still
// matches a request that names it.
bool sameRoute(const RouteRow& a, const RouteRow& b) {
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.interfaceIndex == b.interfaceIndex && a.metric[0] == b.metric[0];
}

bool isDefaultRoute(const RouteRow& row) {
    return row.destination == 0 && row.mask == 0;
}

// Prints the four bytes in the order they lie in memory, so an address held in network byte order
// reads in the usual a.b.c.d form.
std::string dotted(std::uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::string describe(const RouteRow& row) {
    return dotted(row.destination) + "/" + dotted(row.mask) + " via " + dotted(row.nextHop) +
           " if " + std::to_string(row.interfaceIndex) + " metric " + std::to_string(row.metric[0]);
}

// The name must pass the wire's interface-name check and name an interface that exists at this
// moment (if_nametoindex gives 0 for an unknown one); either failure becomes a bad request.
std::string adapterName(const Json& request) {
    std::string name = wire::text(request, "adapter", wire::kMaxNameBytes);
    if (!wire::isInterfaceName(name)) throw BadRequest("adapter: not an interface name");
    if (::if_nametoindex(name.c_str()) == 0) throw BadRequest("adapter: no such interface");
    return name;
}

// A connection state counts as live unless it is disconnected, has no status or is a dial error.
bool liveState(std::uint32_t state) {
    return state != platform::dial::kDisconnected && state != platform::dial::kNoStatus &&
           !platform::isDialError(state);
}

constexpr const char* kNetworkHeldText = "another user's connection is active";

// The reply is an ok reply even when the change failed; the port's error goes in "error" as a
// positive number (-13 and 13 both give 13) with its text, and the client reads those fields.
Json changeReply(const platform::RouteChange& change) {
    Json reply = wire::okReply();
    reply["error"] = change.error < 0 ? -change.error : change.error;
    reply["errorText"] = change.errorText;
    return reply;
}

}  // namespace

// Session ids are taken under mutex_ and start at 1, so 0 is left for peers refused before they
// had a session. sessions_ keeps a raw pointer to the returned Session: the caller must keep it
// alive until closeSession, which removes that entry.
std::unique_ptr<Session> HelperService::openSession(const Peer& peer) {
    auto session = std::make_unique<Session>();
    std::lock_guard lock(mutex_);
    session->id = nextSession_++;
    session->peer = peer;
    sessions_[session->id] = session.get();
    log(*session, "connected");
    return session;
}

void HelperService::log(const Session& session, const std::string& text) const {
    std::cerr << "norvak-helper: client " << session.id << " (uid " << session.peer.uid << " pid "
              << session.peer.pid << "): " << text << std::endl;
}

// Client 0 marks a peer that never had a session.
void HelperService::logRefused(const Peer& peer, const std::string& detail) const {
    std::cerr << "norvak-helper: client 0 (uid " << peer.uid << " pid " << peer.pid
              << "): refused: " << detail << std::endl;
}

std::string HelperService::handleLine(Session& session, const std::string& line) {
    Json reply;
    // Cleared first so that a payload left from an earlier request can never go out with this
    // reply.
    session.payload.clear();
    try {
        Json request = Json::parse(line);
        if (!request.is_object()) throw BadRequest("not an object");
        std::string op = wire::text(request, "op", 64);
        // Created unlocked: dispatch locks it only for the families that need mutex_, and the dial
        // handlers release and retake it around slow calls.
        Lock lock(mutex_, std::defer_lock);
        reply = dispatch(session, op, request, lock);
    } catch (const Json::exception&) {
        log(session, "bad request: not a JSON object of the expected form");
        reply = wire::errorReply(wire::kBadRequest, "not a JSON object of the expected form");
    } catch (const BadRequest& bad) {
        log(session, std::string("bad request: ") + bad.what());
        reply = wire::errorReply(wire::kBadRequest, bad.what());
    } catch (const platform::RegistryError& error) {
        reply = wire::errorReply(wire::kRegistry, error.what());
    } catch (const std::exception& error) {
        reply = wire::errorReply(wire::kFailed, error.what());
    }
    std::string out = wire::dump(reply) + "\n";
    // The payload follows the line only when the reply announces its size; an error reply that
    // replaced one after the payload was filled has no payloadBytes, so nothing is appended and
    // the clear below drops it.
    if (reply.contains("payloadBytes")) out += session.payload;
    session.payload.clear();
    return out;
}

Json HelperService::dispatch(Session& session, const std::string& op, const Json& request,
                             Lock& lock) {
    if (op == "hello") {
        Json reply = wire::okReply();
        reply["version"] = wire::kProtocolVersion;
        reply["networkRestored"] = networkRestoredAtStart_;
        return reply;
    }
    // The family is the op up to its first dot, or the whole op when it has none: "route.create"
    // gives "route", "routes.read" gives "routes".
    const std::string family = op.substr(0, op.find('.'));
    // The machine registry has a lock of its own: a slow write holds up no network request.
    if (family == "registry") return registryRequest(session, op, request);
    // Everything below runs with mutex_ held, so session bookkeeping and the route and DNS port
    // calls are serialised across sessions.
    lock.lock();
    // Both the plural read families and the singular "route" family of changes go to routeRequest.
    if (family == "routes" || family == "neighbours" || family == "adapters" || family == "route")
        return routeRequest(session, op, request);
    if (family == "dns") return dnsRequest(session, op, request);
    if (family == "dial") return dialRequest(session, op, request, lock);
    if (family == "services") return serviceRequest(session, op, request);
    throw BadRequest("unknown operation");
}

// A session owns the network while it is dialling, holds default routes it removed or an IPv6
// block, or has a link whose current state is live; a link that has dropped stops counting without
// the session doing anything.
bool HelperService::ownsNetwork(const Session& session) {
    if (session.dialling || !session.removedDefaultRoutes.empty() || !session.ipv6Blocks.empty())
        return true;
    for (const auto& [handle, name] : session.handles)
        if (liveState(ports_.dialUp.connectionState(handle))) return true;
    return false;
}

std::optional<Json> HelperService::refuseWhenOwnedElsewhere(const Session& session,
                                                            const std::string& op) {
    // sessions_ is ordered by id, so the refusal names the lowest-numbered other owner; the asking
    // session never blocks its own request.
    for (const auto& [id, other] : sessions_) {
        if (id == session.id || !ownsNetwork(*other)) continue;
        log(session,
            "refused: " + op + " while client " + std::to_string(id) + " owns the network");
        Json reply = wire::errorReply(wire::kRefused, kNetworkHeldText);
        reply["reason"] = wire::kNetworkHeld;
        return reply;
    }
    return std::nullopt;
}

Json HelperService::routeRequest(Session& session, const std::string& op, const Json& request) {
    // The route changes come first because they do not follow the ok-reply pattern below; "row"
    // must be present, or at() throws and the request becomes a bad request.
    if (op == "route.create") return createRoute(session, wire::routeFromJson(request.at("row")));
    if (op == "route.delete") return deleteRoute(session, wire::routeFromJson(request.at("row")));
    if (op == "route.blockIpv6" || op == "route.unblockIpv6")
        return changeIpv6Block(session, op == "route.blockIpv6", wire::u32(request, "metric"));
    auto failed = [](int error, const std::string& text) {
        return wire::errorReply(wire::kFailed, text + " (" + std::to_string(error) + ")");
    };
    Json reply = wire::okReply();
    if (op == "routes.read") {
        platform::RouteRead read = ports_.routes.readRoutes();
        if (!read.ok()) return failed(read.error, read.errorText);
        // The route table goes as packed binary bytes in session.payload; handleLine appends them
        // after the reply line, whose payloadBytes tells the client how many to read.
        session.payload = wire::packRoutes(read.rows);
        reply["payloadBytes"] = session.payload.size();
    } else if (op == "neighbours.read") {
        platform::NeighbourRead read = ports_.routes.readNeighbours();
        if (!read.ok()) return failed(read.error, read.errorText);
        reply["rows"] = wire::neighboursToJson(read.rows);
    } else if (op == "adapters.read") {
        platform::AdapterRead read = ports_.routes.readAdapters();
        if (!read.ok()) return failed(read.error, read.errorText);
        reply["rows"] = wire::adaptersToJson(read.rows);
    } else {
        throw BadRequest("unknown operation");
    }
    return reply;
}

Json HelperService::createRoute(Session& session, RouteRow row) {
    // Putting back a default route this session removed ends that removal: it goes back
    // exactly as it was, whatever the request says beyond its gateway.
    auto removed = std::find_if(
        session.removedDefaultRoutes.begin(), session.removedDefaultRoutes.end(),
        [&](const RouteRow& r) { return isDefaultRoute(row) && r.nextHop == row.nextHop; });
    // A match is only possible when the requested row is itself a default route with the gateway
    // of one this session removed; the stored row then replaces the request, so interface, metric
    // and every other field come back as the table had them, and no ownership check applies to
    // this undo.
    if (removed != session.removedDefaultRoutes.end()) {
        row = *removed;
    } else {
        if (auto refused = refuseWhenOwnedElsewhere(session, "add route " + describe(row)))
            return *refused;
        // The system's protocol value and a source address are the helper's to choose.
        row.systemProtocol = 0;
        row.preferredSource = 0;
    }
    platform::RouteChange change = ports_.routes.createRoute(row);
    log(session, "add route " + describe(row) + (change.ok() ? "" : ": " + change.errorText));
    // On success an undo drops the removal record, which also stops it counting toward network
    // ownership; a new route is recorded with its zeroed protocol and source so that closeSession
    // deletes it.
    if (change.ok()) {
        if (removed != session.removedDefaultRoutes.end())
            session.removedDefaultRoutes.erase(removed);
        else
            session.createdRoutes.push_back(row);
    }
    return changeReply(change);
}

Json HelperService::deleteRoute(Session& session, const RouteRow& row) {
    auto created = std::find_if(session.createdRoutes.begin(), session.createdRoutes.end(),
                                [&](const RouteRow& r) { return sameRoute(r, row); });
    // A route this session created may always be deleted by it, even while another session owns
    // the network; the recorded row, not the request, is passed to the port.
    if (created != session.createdRoutes.end()) {
        platform::RouteChange change = ports_.routes.deleteRoute(*created);
        log(session,
            "delete route " + describe(row) + (change.ok() ? "" : ": " + change.errorText));
        if (change.ok()) session.createdRoutes.erase(created);
        return changeReply(change);
    }
    // The only route a session may remove without having made it is a default route (the
    // local network block), which is put back when the session ends. It must name one
    // route of the table: without gateway, interface and metric the kernel would take any.
    if (!isDefaultRoute(row)) {
        log(session, "refused: remove route " + describe(row) + " it did not add");
        return wire::errorReply(wire::kRefused,
                                "the route " + describe(row) + " was not added by this client");
    }
    // All three at zero would let the kernel pick any default route, so at least one of gateway,
    // interface or metric must be given.
    if (row.nextHop == 0 && row.interfaceIndex == 0 && row.metric[0] == 0) {
        log(session, "refused: remove any default route");
        return wire::errorReply(wire::kRefused,
                                "a default route to remove needs its gateway, interface or metric");
    }
    if (auto refused = refuseWhenOwnedElsewhere(session, "delete route " + describe(row)))
        return *refused;
    // The table is read afresh so that what is deleted, and later put back, is the kernel's own
    // row rather than the request's.
    platform::RouteRead read = ports_.routes.readRoutes();
    if (!read.ok())
        return wire::errorReply(wire::kFailed,
                                read.errorText + " (" + std::to_string(read.error) + ")");
    auto existing = std::find_if(read.rows.begin(), read.rows.end(), [&](const RouteRow& r) {
        return isDefaultRoute(r) && r.nextHop == row.nextHop &&
               r.interfaceIndex == row.interfaceIndex && r.metric[0] == row.metric[0];
    });
    if (existing == read.rows.end()) {
        log(session, "refused: remove route " + describe(row) + ", which is not in the table");
        return wire::errorReply(wire::kRefused, "no default route " + describe(row));
    }
    const RouteRow found = *existing;
    // A default route another session created is left to that session, even when this session
    // names it by its exact values.
    for (const auto& [id, other] : sessions_) {
        if (id == session.id) continue;
        if (std::any_of(other->createdRoutes.begin(), other->createdRoutes.end(),
                        [&](const RouteRow& r) { return sameRoute(r, found); })) {
            log(session,
                "refused: remove route " + describe(found) + " of client " + std::to_string(id));
            return wire::errorReply(wire::kRefused,
                                    "the route " + describe(found) + " is another client's");
        }
    }
    platform::RouteChange change = ports_.routes.deleteRoute(found);
    log(session, "delete route " + describe(found) + (change.ok() ? "" : ": " + change.errorText));
    // The removal is recorded as found, so createRoute can take the same gateway as an undo and
    // closeSession can put it back unchanged; while it is recorded, ownsNetwork counts this
    // session as owner.
    if (change.ok()) session.removedDefaultRoutes.push_back(found);
    return changeReply(change);
}

// A session holds the local network block's IPv6 block; the dial-up links' own blocks are
// the dial-up stack's, never the wire's.
Json HelperService::changeIpv6Block(Session& session, bool block, std::uint32_t metric) {
    // Only the local network block's metric may be named; any other metric is refused before a
    // port is called.
    if (metric != platform::kLocalBlockIpv6Metric) {
        log(session, "refused: IPv6 block of metric " + std::to_string(metric));
        return wire::errorReply(wire::kRefused, "that IPv6 block is not the client's to change");
    }
    // Lifting needs a block this session made; the set holds one entry per metric, so blocking
    // twice and lifting once leaves none.
    if (!block && !session.ipv6Blocks.count(metric)) {
        log(session, "refused: lift an IPv6 block it did not make");
        return wire::errorReply(wire::kRefused, "the IPv6 block was not made by this client");
    }
    // Only making a block waits for another owner; lifting one's own block is an undo and is never
    // refused for ownership.
    if (block) {
        if (auto refused = refuseWhenOwnedElsewhere(session, "block IPv6")) return *refused;
    }
    platform::RouteChange change =
        block ? ports_.routes.blockIpv6(metric) : ports_.routes.unblockIpv6(metric);
    log(session, std::string(block ? "block" : "unblock") + " IPv6" +
                     (change.ok() ? "" : ": " + change.errorText));
    // The set changes only after the port succeeded, so a failed block leaves nothing for
    // closeSession to lift.
    if (change.ok()) {
        if (block)
            session.ipv6Blocks.insert(metric);
        else
            session.ipv6Blocks.erase(metric);
    }
    return changeReply(change);
}

Json HelperService::dnsRequest(Session& session, const std::string& op, const Json& request) {
    if (op == "dns.read") {
        std::string adapter = adapterName(request);
        Json reply = wire::okReply();
        // An adapter for which the DNS port returns nothing is answered with servers set to null
        // rather than an empty object.
        if (auto servers = ports_.dns.readServers(adapter))
            reply["servers"] = {{"nameServer", servers->nameServer},
                                {"dhcpNameServer", servers->dhcpNameServer}};
        else
            reply["servers"] = nullptr;
        return reply;
    }
    if (op != "dns.write") throw BadRequest("unknown operation");
    std::string adapter = adapterName(request);
    const Json& list = request.at("servers");
    // A missing "servers" throws from at() and becomes a bad request; the list may be empty and
    // holds at most the wire's server limit.
    if (!list.is_array() || list.size() > wire::kMaxServers) throw BadRequest("servers: bad list");
    std::vector<std::string> servers;
    for (const Json& server : list) {
        // Each entry must be a string in dotted IPv4 form; one bad entry rejects the whole list
        // before anything is written.
        if (!server.is_string() || !platform::isDottedIpv4(server.get_ref<const std::string&>()))
            throw BadRequest("servers: not a dotted IPv4 address");
        servers.push_back(server.get<std::string>());
    }
    // Giving back what this session set is an undo; anything else waits for the network's
    // owner to end.
    if (!servers.empty() || !session.dnsAdapters.count(adapter)) {
        // An empty list for an adapter this session changed is given back even while another
        // session owns the network; an empty list for any other adapter is checked like a write.
        if (auto refused = refuseWhenOwnedElsewhere(session, "DNS of " + adapter)) return *refused;
    }
    platform::DnsWrite write = ports_.dns.writeServers(adapter, servers);
    std::string listed;
    for (const auto& s : servers) listed += " " + s;
    log(session, "DNS of " + adapter + (servers.empty() ? " given back" : ":" + listed) +
                     (write.ok() ? "" : " failed: " + write.detail));
    // An empty list that was written means the adapter has its own servers again and closeSession
    // need not touch it; a non-empty one marks the adapter to be given back at the end.
    if (write.ok()) {
        if (servers.empty())
            session.dnsAdapters.erase(adapter);
        else
            session.dnsAdapters.insert(adapter);
    }
    Json reply = wire::okReply();
    // The reply is ok even when the DNS port failed or refused; status carries which, and every
    // status other than written or refused reads as failed.
    reply["status"] = write.status == platform::DnsWriteStatus::Written   ? "written"
                      : write.status == platform::DnsWriteStatus::Refused ? "refused"
                                                                          : "failed";
    reply["detail"] = write.detail;
    return reply;
}

}  // namespace norvak::helper
