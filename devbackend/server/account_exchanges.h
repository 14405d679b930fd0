#pragma once

#include <vector>

#include "devbackend/server/exchange.h"

namespace norvak::devbackend {

struct BackendContext;

// The account operations: "register", "recharge" and "changepassword", answered on every
// listener (before a login the client posts to the account host, after it to the primary
// host). Scripted replies come through the control endpoint under these names; every
// request is recorded.
//
// Own answers: a registration of a user name the data file holds gets "2", any other
// "ok". A recharge or a password change for an unknown user or a wrong password gets "1";
// a recharge card whose number starts with "0" gets "2" (unknown card) and one starting
// with "9" gets "3" (expired); everything else "ok". Nothing is changed in the data.
std::vector<Exchange> accountExchanges(const BackendContext& context);

}  // namespace norvak::devbackend
