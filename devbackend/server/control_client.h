#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devbackend/server/reply_script.h"

namespace norvak::devbackend {

// Client of the backend's control listener, for tests and scripts. Every call returns
// false (or nullopt) when the control listener does not accept it.
class BackendControl {
  public:
    BackendControl(std::string host, int port) : host_(std::move(host)), port_(port) {}

    bool script(const ScriptedReply& reply);
    bool announceUpdate(const UpdateAnnouncement& update);
    bool setHostDown(Role role, bool down);
    bool reset();
    std::optional<std::vector<Request>> requests();

  private:
    bool post(const std::string& path, const std::string& body);

    std::string host_;
    int port_;
};

}  // namespace norvak::devbackend
