/*
 * Sends control requests to the backend's control listener over HTTP. Each call opens a fresh
 * client with a ten-second read timeout, so an instance holds no connection between calls.
 */
#include "devbackend/server/control_client.h"

#include <httplib.h>

#include "devbackend/server/control_json.h"

namespace norvak::devbackend {

bool BackendControl::post(const std::string& path, const std::string& body) {
    httplib::Client client(host_, port_);
    client.set_read_timeout(std::chrono::seconds(10));
    auto result = client.Post(path.c_str(), body, "application/json");
    // A transport failure gives no result. Any status other than 200 also counts as failure, such
    // as 400 for a rejected body or 404 for an unknown path.
    return result && result->status == 200;
}

bool BackendControl::script(const ScriptedReply& reply) {
    return post("/control/script", toJson(reply).dump());
}

bool BackendControl::announceUpdate(const UpdateAnnouncement& update) {
    return post("/control/update", toJson(update).dump());
}

bool BackendControl::setHostDown(Role role, bool down) {
    return post("/control/host", nlohmann::json{{"role", roleName(role)}, {"down", down}}.dump());
}

bool BackendControl::reset() {
    return post("/control/reset", "{}");
}

std::optional<std::vector<Request>> BackendControl::requests() {
    httplib::Client client(host_, port_);
    client.set_read_timeout(std::chrono::seconds(10));
    auto result = client.Get("/control/requests");
    if (!result || result->status != 200) return std::nullopt;
    try {
        std::vector<Request> requests;
        for (const auto& item : nlohmann::json::parse(result->body))
            requests.push_back(requestFromJson(item));
        return requests;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace norvak::devbackend
