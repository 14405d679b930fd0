#pragma once

#include <nlohmann/json.hpp>

#include "devbackend/server/reply_script.h"

namespace norvak::devbackend {

// The control endpoint's JSON forms, shared by the endpoint and its client.
nlohmann::json toJson(const ScriptedReply& reply);
ScriptedReply scriptedReplyFromJson(const nlohmann::json& json);  // throws on a bad form
nlohmann::json toJson(const Request& request);
Request requestFromJson(const nlohmann::json& json);
nlohmann::json toJson(const UpdateAnnouncement& update);
UpdateAnnouncement updateFromJson(const nlohmann::json& json);

}  // namespace norvak::devbackend
