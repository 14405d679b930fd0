/*
 * Carries out the route table, DNS and service operations over the helper channel, one request per
 * call. Each reply must carry a true ok, and its fields are read through guarded, so missing or
 * mistyped fields become an error result instead of an exception. The table reads share table(),
 * which takes rows either as a binary payload (routes) or as a JSON array (neighbours and
 * adapters), and reports every failure as EIO with the helper's text. Route changes map a refusal
 * to EPERM and any other error reply to EIO.
 */
#include "platform/remote/remote_network.h"

#include <algorithm>
#include <cerrno>

namespace norvak::platform::remote {
namespace {

using wire::Json;

bool ok(const Json& reply) {
    // A reply without ok, such as an unreachable error, counts as failure.
    return wire::flagOr(reply, "ok", false);
}
std::string errorOf(const Json& reply) {
    // "no reply" is used when an error reply carries no text.
    return wire::textOr(reply, "error", "no reply");
}

// A list of program or module names in a reply: a few short texts without control
// characters at most.
std::vector<std::string> names(const Json& reply, const char* field) {
    std::vector<std::string> found;
    auto it = reply.find(field);
    if (it == reply.end() || !it->is_array()) return found;
    for (const Json& item : *it) {
        // Items that are not strings, are empty, are longer than 256 bytes or contain a byte below
        // 0x20 are skipped, and so is everything after the eighth kept name; for example ["pppd",
        // 5, "", "a\tb"] yields only pppd.
        if (!item.is_string() || found.size() >= 8) continue;
        const std::string name = item.get<std::string>();
        if (!name.empty() && name.size() <= 256 &&
            std::none_of(name.begin(), name.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            found.push_back(name);
    }
    return found;
}

// Reads a reply's results; a malformed reply is the helper's fault, reported as such.
template <typename Read>
auto guarded(const Json&, Read&& read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename Row, typename Parse>
TableRead<Row> table(HelperChannel& channel, const char* op, Parse&& parse) {
    std::string payload;
    Json reply = channel.call({{"op", op}}, std::chrono::seconds(15), &payload);
    TableRead<Row> read;
    if (ok(reply)) {
        if (auto rows = guarded(reply, [&] { return parse(reply, payload); })) {
            read.rows = std::move(*rows);
            return read;
        }
        reply = wire::errorReply(wire::kFailed, "the helper's reply was not understood");
    }
    read.error = EIO;
    read.errorText = errorOf(reply);
    return read;
}

}  // namespace

RouteRead RemoteRouteTable::readRoutes() {
    return table<RouteRow>(channel_, "routes.read", [](const Json& reply, const std::string& rows) {
        // Routes arrive as packed binary after the reply line, and a reply without payloadBytes is
        // rejected rather than read as an empty payload.
        if (!reply.contains("payloadBytes")) throw wire::BadRequest("no rows");
        return wire::unpackRoutes(rows);
    });
}

NeighbourRead RemoteRouteTable::readNeighbours() {
    return table<NeighbourRow>(channel_, "neighbours.read",
                               [](const Json& reply, const std::string&) {
                                   // reply.at throws when rows is missing, and guarded turns that
                                   // into the not-understood error.
                                   return wire::neighboursFromJson(reply.at("rows"));
                               });
}

AdapterRead RemoteRouteTable::readAdapters() {
    return table<AdapterRecord>(channel_, "adapters.read",
                                [](const Json& reply, const std::string&) {
                                    return wire::adaptersFromJson(reply.at("rows"));
                                });
}

RouteChange RemoteRouteTable::change(const char* op, const RouteRow& row) {
    return answer(channel_.call({{"op", op}, {"row", wire::routeToJson(row)}}));
}

RouteChange RemoteRouteTable::blockIpv6(std::uint32_t metric) {
    return answer(channel_.call({{"op", "route.blockIpv6"}, {"metric", metric}}));
}

RouteChange RemoteRouteTable::unblockIpv6(std::uint32_t metric) {
    return answer(channel_.call({{"op", "route.unblockIpv6"}, {"metric", metric}}));
}

RouteChange RemoteRouteTable::answer(const Json& reply) {
    // An error reply (unreachable, refused or failed) becomes EPERM only for kind refused; an ok
    // reply carries its own error number and text for the change, which are passed through
    // unchanged.
    if (!ok(reply))
        return {wire::textOr(reply, "kind") == wire::kRefused ? EPERM : EIO, errorOf(reply)};
    auto result = guarded(reply, [&] {
        return RouteChange{static_cast<int>(wire::u32(reply, "error")),
                           wire::text(reply, "errorText")};
    });
    return result ? *result : RouteChange{EIO, "the helper's reply was not understood"};
}

RouteChange RemoteRouteTable::createRoute(const RouteRow& row) {
    return change("route.create", row);
}

RouteChange RemoteRouteTable::deleteRoute(const RouteRow& row) {
    return change("route.delete", row);
}

std::optional<AdapterDnsServers> RemoteDnsConfig::readServers(const std::string& adapterName) {
    Json reply = channel_.call({{"op", "dns.read"}, {"adapter", adapterName}});
    if (!ok(reply) || !reply.contains("servers") || reply["servers"].is_null()) return std::nullopt;
    return guarded(reply, [&] {
        const Json& servers = reply["servers"];
        return AdapterDnsServers{wire::text(servers, "nameServer"),
                                 wire::text(servers, "dhcpNameServer")};
    });
}

DnsWrite RemoteDnsConfig::writeServers(const std::string& adapterName,
                                       const std::vector<std::string>& servers) {
    Json reply =
        channel_.call({{"op", "dns.write"}, {"adapter", adapterName}, {"servers", servers}});
    if (!ok(reply)) {
        const std::string kind = wire::textOr(reply, "kind");
        // A bad request is reported as Refused along with an explicit refusal; any other error
        // reply is Failed.
        bool refused = kind == wire::kBadRequest || kind == wire::kRefused;
        return {refused ? DnsWriteStatus::Refused : DnsWriteStatus::Failed, errorOf(reply)};
    }
    const std::string status = wire::textOr(reply, "status");
    // A missing or unknown status falls to Failed, never to Written.
    DnsWriteStatus value = status == "written"   ? DnsWriteStatus::Written
                           : status == "refused" ? DnsWriteStatus::Refused
                                                 : DnsWriteStatus::Failed;
    return {value, wire::textOr(reply, "detail")};
}

std::optional<ProcessId> RemoteServices::findDialServiceHost() {
    Json reply = channel_.call({{"op", "services.findHost"}});
    if (!ok(reply) || !reply.contains("process") || reply["process"].is_null()) return std::nullopt;
    return guarded(reply, [&] { return wire::u32(reply, "process"); });
}

bool RemoteServices::terminateProcess(ProcessId process) {
    Json reply = channel_.call({{"op", "services.terminate"}, {"process", process}});
    // Success needs both an ok reply and a true done flag; an unreachable helper reads as not
    // done.
    return ok(reply) && wire::flagOr(reply, "done", false);
}

bool RemoteServices::startService(const std::string& name) {
    Json reply = channel_.call({{"op", "services.start"}, {"name", name}});
    return ok(reply) && wire::flagOr(reply, "done", false);
}

DialStackCheck RemoteServices::prepareDialStack(int vpnStrategy) {
    Json reply = channel_.call({{"op", "services.prepareDialStack"}, {"strategy", vpnStrategy}});
    // An error reply, or an ok reply without a readable code, becomes kHelperUnreachable with a
    // text that explains it.
    if (!ok(reply)) return DialStackCheck::failed(wire::kHelperUnreachable, errorOf(reply));
    auto code = guarded(reply, [&] { return wire::u32(reply, "code"); });
    if (!code)
        return DialStackCheck::failed(wire::kHelperUnreachable,
                                      "the helper's answer was malformed");
    // The helper's code, whatever it is, passes through DialStackCheck::failed together with the
    // problem text, and the program and module lists are filtered through names().
    DialStackCheck check = DialStackCheck::failed(*code, wire::textOr(reply, "problem"));
    check.missingPrograms = names(reply, "programs");
    check.packages = wire::textOr(reply, "packages");
    check.missingModules = names(reply, "modules");
    check.modprobeMissing = wire::flagOr(reply, "modprobeMissing");
    check.missingDevice = wire::textOr(reply, "device");
    return check;
}

}  // namespace norvak::platform::remote
