#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/remote/helper_channel.h"
#include "platform/remote/wire.h"
#include "service/client_state.h"

namespace norvak::app {

// What the user is told when the helper that served the window was lost: the restarted
// helper undid the window's network changes from its journal, or could not undo them all
// (or no longer serves this user), or no helper answers yet.
enum class HelperLossText { Restored, NotRestoredYet, Partly };

// Which of them a hello to the helper after the loss (`reply`) means.
HelperLossText helperLossText(const platform::wire::Json& reply);
std::string helperLossWording(HelperLossText text, int language);

// Follows the window's connection to norvak-helper after start. When a working connection is
// found lost (the helper was stopped, killed or restarted, and the link and network changes
// it held for the window with it), it connects again at once, off the user-interface
// thread, and tells the user what the helper confirms: the network put back, or not yet
// (then asking again every few seconds until a helper answers).
class HelperWatch {
  public:
    HelperWatch(std::shared_ptr<platform::remote::HelperChannel> channel,
                platform::Dialogs& dialogs, const service::ClientState& state);
    ~HelperWatch();
    HelperWatch(const HelperWatch&) = delete;
    HelperWatch& operator=(const HelperWatch&) = delete;

    // Called on any thread when the connection was found broken.
    void lost();

  private:
    void reconnect();
    void tell(HelperLossText text);

    std::shared_ptr<platform::remote::HelperChannel> channel_;
    platform::Dialogs& dialogs_;
    const service::ClientState& state_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool reconnecting_ = false;
    std::thread reconnector_;
};

// When the set's privileged ports go through norvak-helper: asks it at start whether this
// user may use it (polkit may ask for an administrator's password meanwhile) and, when not,
// says why and what to do in the interface language saved by the login window; then
// watches the connection (null when the ports are this process's own).
std::unique_ptr<HelperWatch> watchHelper(platform::Platform& ports,
                                         const service::ClientState& state);

// The warning for a hello the helper did not accept (`reply`, not ok), in `language`: why
// the helper cannot be used and what to do. `localUser` names this user when the reply
// names none.
std::string helperProblemText(const platform::wire::Json& reply, int language,
                              const std::string& localUser);

}  // namespace norvak::app
