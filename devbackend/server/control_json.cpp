/*
 * Converts scripted replies, recorded requests and update announcements to and from the control
 * listener's JSON. One kind table serves both directions. Optional members are written only when
 * set, so a reply sent with toJson reads back with the same role and text present or absent.
 */
#include "devbackend/server/control_json.h"

#include <stdexcept>

namespace norvak::devbackend {

namespace {

using nlohmann::json;

// Each kind appears once, so reading and writing a kind through this table agree.
constexpr std::pair<ScriptedReply::Kind, const char*> kKinds[] = {
    {ScriptedReply::Kind::text, "text"},     {ScriptedReply::Kind::delay, "delay"},
    {ScriptedReply::Kind::hang, "hang"},     {ScriptedReply::Kind::size, "size"},
    {ScriptedReply::Kind::status, "status"}, {ScriptedReply::Kind::drip, "drip"},
    {ScriptedReply::Kind::areas, "areas"},
};

}  // namespace

json toJson(const ScriptedReply& reply) {
    json out{{"exchange", reply.exchange},
             {"delayMs", reply.delay.count()},
             {"size", reply.size},
             {"status", reply.status},
             {"times", reply.times}};
    for (auto [kind, name] : kKinds)
        if (kind == reply.kind) out["kind"] = name;
    if (reply.role) out["role"] = roleName(*reply.role);
    if (reply.text) out["text"] = *reply.text;
    return out;
}

ScriptedReply scriptedReplyFromJson(const json& in) {
    ScriptedReply reply;
    // "exchange" is required: at() throws when it is missing, and the control listener turns that
    // into a 400 reply.
    reply.exchange = in.at("exchange").get<std::string>();
    std::string kind = in.value("kind", "text");
    bool known = false;
    for (auto [k, name] : kKinds) {
        if (kind == name) {
            reply.kind = k;
            known = true;
        }
    }
    // The kind defaults to "text" when absent; any name outside the table is rejected.
    if (!known) throw std::runtime_error("unknown kind " + kind);
    if (in.contains("role")) {
        Role role;
        if (!roleFromName(in["role"].get<std::string>(), role))
            throw std::runtime_error("unknown role");
        reply.role = role;
    }
    if (in.contains("text")) reply.text = in["text"].get<std::string>();
    reply.delay = std::chrono::milliseconds(in.value("delayMs", 0));
    reply.size = in.value("size", std::size_t{0});
    // Absent keys take defaults: no delay, size 0, status 500 and one use. A key of the wrong type
    // throws from nlohmann's value().
    reply.status = in.value("status", 500);
    reply.times = in.value("times", 1);
    return reply;
}

json toJson(const Request& request) {
    json fields = json::array();
    // Fields go out as two-element [name, value] arrays, which keep their order and any duplicate
    // names, unlike a JSON object.
    for (const auto& [name, value] : request.fields) fields.push_back({name, value});
    return {{"role", roleName(request.role)},
            {"port", request.port},
            {"method", request.method},
            {"path", request.path},
            {"query", request.query},
            {"body", request.body},
            {"fields", fields},
            {"userAgent", request.userAgent},
            {"contentType", request.contentType},
            {"remoteAddress", request.remoteAddress}};
}

Request requestFromJson(const json& in) {
    Request request;
    // Reading is lenient: each missing key takes a default, such as role "check", port 0 or empty
    // texts.
    roleFromName(in.value("role", "check"), request.role);
    request.port = in.value("port", 0);
    request.method = in.value("method", "");
    request.path = in.value("path", "");
    request.query = in.value("query", "");
    request.body = in.value("body", "");
    for (const auto& pair : in.value("fields", json::array()))
        request.fields.emplace_back(pair.at(0).get<std::string>(), pair.at(1).get<std::string>());
    request.userAgent = in.value("userAgent", "");
    request.contentType = in.value("contentType", "");
    request.remoteAddress = in.value("remoteAddress", "");
    return request;
}

json toJson(const UpdateAnnouncement& update) {
    return {{"version", update.version}, {"level", update.level}, {"url", update.url}};
}

UpdateAnnouncement updateFromJson(const json& in) {
    // Missing keys give empty texts, so an announcement without a url carries an empty one.
    return {in.value("version", ""), in.value("level", ""), in.value("url", "")};
}

}  // namespace norvak::devbackend
