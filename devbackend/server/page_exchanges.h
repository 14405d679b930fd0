#pragma once

#include <vector>

#include "devbackend/server/exchange.h"

namespace norvak::devbackend {

struct BackendContext;

// Banner, notice and news pages and the web site pages the client opens.
std::vector<Exchange> pageExchanges(const BackendContext& context);

}  // namespace norvak::devbackend
