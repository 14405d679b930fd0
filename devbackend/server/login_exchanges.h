#pragma once

#include <vector>

#include "devbackend/server/exchange.h"

namespace norvak::devbackend {

struct BackendContext;

// Node check, user check and the two line list downloads.
std::vector<Exchange> loginExchanges(const BackendContext& context);

}  // namespace norvak::devbackend
