#pragma once

#include "platform/platform.h"

namespace norvak::platform::remote {

// Connects the set to norvak-helper (at HelperChannel::defaultSocketPath()): the machine
// registry root (the user root stays the set's own registry, which must be in place),
// the route table and the DNS configuration.
void useHelperForNetwork(Platform& platform);
// Replaces the set's dial-up stack and services with the helper's.
void useHelperForDialUp(Platform& platform);

}  // namespace norvak::platform::remote
