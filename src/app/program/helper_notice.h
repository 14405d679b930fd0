#pragma once

#include "app/client_state.h"
#include "platform/platform.h"

namespace norvak::app {

// When the set's privileged ports go through norvak-helper: warns at start when the helper
// cannot be reached or refuses this user (saying how to start or install it), and whenever
// a working connection to it is found lost (the helper was stopped or restarted, which ends
// the tunnel and the network changes it held; the next action connects again).
void watchHelper(platform::Platform& ports, const app::ClientState& state);

}  // namespace norvak::app
