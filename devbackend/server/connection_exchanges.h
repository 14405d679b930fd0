#pragma once

#include <string>
#include <vector>

#include "devbackend/server/exchange.h"

namespace norvak::devbackend {

struct BackendContext;

// ipcheck (the dial credentials of a line), statuscheck (status reports with their
// verdicts) and stopcheck (the stop report). Scripted replies come through the control
// endpoint under these exchange names; every request is recorded.
//
// ipcheck answers by the type of the line whose address is `serverip`: "2" issues a user
// name and password for the connection (name, separator B, scrambled password), "8" says
// to dial with the own account (token A), any other type names an account to dial with
// the own password (text, separator C, name). A wrong password or check code, an account
// that is not usable or an unknown server gives an empty reply.
// statuscheck answers "ok", or the verdict token of an account that has expired ("expire":
// token B) or used up its time ("useup": token C).
std::vector<Exchange> connectionExchanges(const BackendContext& context);

// The check code the client sends for these credentials.
std::string checkCodeFor(const std::string& user, const std::string& password);
// The user name and password issued for a line of type "2", and the name named for the
// other types.
std::string issuedDialName(const std::string& user);
std::string issuedDialPassword(const std::string& user, const std::string& serverAddress);
std::string namedDialAccount(const std::string& user);

}  // namespace norvak::devbackend
