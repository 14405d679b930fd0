#pragma once

#include "platform/platform.h"
#include "service/client_state.h"

namespace norvak::app {

// When the set's privileged ports go through norvak-helper: warns at start when the helper
// cannot be reached or refuses this user (saying how to start or install it), and whenever
// a working connection to it is found lost (the helper was stopped or restarted, which ends
// the tunnel and the network changes it held; the next action connects again).
void watchHelper(platform::Platform& ports, const service::ClientState& state);

}  // namespace norvak::app
