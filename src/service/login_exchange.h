#pragma once

#include <string>

#include "service/endpoints.h"
#include "settings/languages.h"

namespace norvak::service {
struct ClientState;
}
namespace norvak::platform {
class Dialogs;
class HttpClient;
class Registry;
class SecretBox;
class Shell;
}  // namespace norvak::platform

namespace norvak::service {

class LoginWindowView;
class LoginMainView;

// The facts of a node check reply
// "client-service|version-level-x-interval|host:port|(url)|z"; missing fields are empty.
struct NodeCheckReply {
    std::string publicIp;
    std::string serviceIp;
    std::string updateVersion;
    std::string updateLevel;
    std::string statusReportInterval;
    std::string assignedHost;
    std::string updateUrl;
};
NodeCheckReply parseNodeCheckReply(const std::string& reply);

// The ports the login exchange works with.
struct LoginPorts {
    platform::HttpClient& http;
    platform::Registry& registry;
    platform::SecretBox& secrets;
    platform::Dialogs& dialogs;
    platform::Shell& shell;
};

// One login attempt from the login window: input check, node check (with its fallback
// host), update check, user check (with the alternate host), then on success the client
// state, the main window's labels, the remembered choices and the line list. Runs on the
// user-interface thread; a request may wait in a local event loop, during which the
// login window can be closed (closedByUser): the attempt then ends quietly.
class LoginExchange {
  public:
    LoginExchange(service::ClientState& state, LoginPorts ports, EndpointSettings endpoints,
                  LoginWindowView& window, LoginMainView& mainWindow)
        : state_(state),
          ports_(ports),
          endpoints_(std::move(endpoints)),
          window_(window),
          mainWindow_(mainWindow) {}

    // btn_loginClick, or Enter in the user name or password field. A click that arrives
    // while an attempt is running (its status line is being painted) is ignored.
    void attempt();

  private:
    bool checkInput();
    bool runNodeCheck();
    // False when the attempt ends here (the program ends with it).
    bool runUpdateCheck();
    bool runUserCheck(const std::string& user, const std::string& password);
    void completeLogin(const std::string& user, const std::string& password,
                       const std::string& reply);
    void showMessage(const std::string& text);
    std::string pick(const settings::Wording& wording) const;

    service::ClientState& state_;
    bool running_ = false;  // an attempt is under way (window messages are processed in it)
    LoginPorts ports_;
    EndpointSettings endpoints_;
    LoginWindowView& window_;
    LoginMainView& mainWindow_;
};

// One tick of the main window's version notice timer vercheck: shows the update balloon
// while fewer than two were shown. False when the timer is to stop.
bool versionNoticeTick(service::ClientState& state, platform::Dialogs& dialogs);

}  // namespace norvak::service
