#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/remote/wire.h"
#include "service/client_state.h"

namespace norvak::app {

// When the set's privileged ports go through norvak-helper: asks it at start whether this
// user may use it (polkit may ask for an administrator's password meanwhile) and, when not,
// says why and what to do in the interface language saved by the login window; warns
// whenever a working connection to it is found lost (the helper was stopped or restarted,
// which ends the tunnel and the network changes it held; the next action connects again).
void watchHelper(platform::Platform& ports, const service::ClientState& state);

// The warning for a hello the helper did not accept (`reply`, not ok), in `language`: why
// the helper cannot be used and what to do. `localUser` names this user when the reply
// names none.
std::string helperProblemText(const platform::wire::Json& reply, int language,
                              const std::string& localUser);

}  // namespace norvak::app
