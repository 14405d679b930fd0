#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "service/endpoints.h"

namespace norvak::service {
struct ClientState;
}
namespace norvak::platform {
class Dialogs;
class HttpClient;
struct Platform;
class Registry;
class SecretBox;
class Shell;
}  // namespace norvak::platform

namespace norvak::ui {

class InstanceChannel;
class ExchangeRunner;
class PageResources;
class Tfrmlogin;

// What the windows of one program run share: the client state, the ports and the
// endpoints, and the few values that outlive a single window.
struct UiContext {
    service::ClientState& state;
    platform::Registry& registry;
    platform::HttpClient& http;
    platform::Dialogs& dialogs;
    platform::Shell& shell;
    platform::SecretBox& secrets;
    service::EndpointSettings endpoints;

    // "2" once Download was chosen in the update window during this run; never reset.
    std::string updateDownloadChosen;
    // The login windows that exist (the visible one, later the hidden second instance).
    std::vector<QPointer<Tfrmlogin>> loginWindows;
    // Every port of the run (pinger, routes, DNS, dial-up ...); main() sets it. The main
    // window refuses to start without it or with a port missing.
    platform::Platform* ports = nullptr;
    // Requests of later starts of the program (show, change line); main() sets it.
    InstanceChannel* instance = nullptr;
    // Runs the backend requests of `http` off the user-interface thread (main() sets it);
    // windows disable their exchange-starting inputs while it waits. Null: requests block.
    ExchangeRunner* exchanges = nullptr;
    // The images of the HTML views load here; runProgram sets it. Without it each view
    // loads its images on a worker of its own.
    PageResources* pageResources = nullptr;
};

}  // namespace norvak::ui
