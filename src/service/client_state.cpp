/*
 * Fills ClientState's derived credential fields from MD5 chains over the trimmed credentials and
 * build salts. deriveConnectKeys reads userHash and passwordHash, so deriveLoginHashes must run
 * first.
 */
#include "service/client_state.h"

#include "build_settings.h"
#include "service/backend_digest.h"
#include "util/strings.h"

namespace norvak::service {

void deriveLoginHashes(ClientState& state, const std::string& typedUser,
                       const std::string& typedPassword) {
    const std::string user = util::trimmed(typedUser);
    const std::string password = util::trimmed(typedPassword);
    state.userHash = Md5Hex(Md5Hex(user) + std::string(build::kUserSalt));
    state.passwordHash = Md5Hex(Md5Hex(password) + std::string(build::kPasswordSalt));
    state.pairHash = Md5Hex(user + password);
    // substr(10, 22) keeps the last 22 of the 32 hex digits.
    state.pairHashTail = Md5Hex(state.pairHash).substr(10, 22);
    state.viewKey = Md5Hex(state.pairHashTail).substr(0, 8);
}

void deriveConnectKeys(ClientState& state) {
    state.connectKeyA = Md5Hex(state.userHash + state.passwordHash + std::string(build::kKeySaltA));
    state.connectKeyB = Md5Hex(state.connectKeyA + std::string(build::kKeySaltB));
}

}  // namespace norvak::service
