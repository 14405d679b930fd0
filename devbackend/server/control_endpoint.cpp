// The control listener: lets tests and the demo script the backend's next replies.
//   POST /control/script {"exchange","role"?,"kind","text"?,"delayMs"?,"size"?,"status"?,"times"?}
//        kinds: text, delay, hang, size, status, drip (one byte per delayMs), areas (a line
//        list of `size` areas)
//   POST /control/update    {"version","level","url"?}   the node check's announcement
//   POST /control/host      {"role","down"}              a listener refuses connections
//   POST /control/reset     forget scripts, announcement and the request log (any body or
//                           none)
//   GET  /control/requests  the requests received so far, in order
//   GET  /control/ports     {"check","fallback","account"}
#include <httplib.h>

#include "devbackend/server/control_json.h"
#include "devbackend/server/dev_backend.h"

namespace norvak::devbackend {

void DevBackend::serveControl(const httplib::Request& in, httplib::Response& out) {
    using nlohmann::json;
    json reply = {{"ok", true}};
    try {
        if (in.method == "POST" && in.path == "/control/script") {
            script_.add(scriptedReplyFromJson(json::parse(in.body)));
        } else if (in.method == "POST" && in.path == "/control/update") {
            script_.announceUpdate(updateFromJson(json::parse(in.body)));
        } else if (in.method == "POST" && in.path == "/control/host") {
            json body = json::parse(in.body);
            Role role;
            if (!roleFromName(body.at("role").get<std::string>(), role))
                throw std::runtime_error("unknown role");
            setHostDown(role, body.at("down").get<bool>());
        } else if (in.method == "POST" && in.path == "/control/reset") {
            script_.reset();
        } else if (in.method == "GET" && in.path == "/control/requests") {
            reply = json::array();
            for (const auto& request : script_.requests()) reply.push_back(toJson(request));
        } else if (in.method == "GET" && in.path == "/control/ports") {
            reply = {{"check", port(Role::check)},
                     {"fallback", port(Role::fallback)},
                     {"account", port(Role::account)}};
        } else {
            out.status = 404;
            return;
        }
    } catch (const std::exception& e) {
        out.status = 400;
        reply = {{"ok", false}, {"error", e.what()}};
    }
    out.set_content(reply.dump(), "application/json");
}

}  // namespace norvak::devbackend
