/*
 * Answers the connection exchanges from the loaded data. ipcheck verifies the account and its
 * check code, finds the line by server address and hands out dial credentials derived from the
 * user and server; statuscheck reports the account state; stopcheck always says "ok". Handlers
 * hold a pointer to the context, which must outlive the returned exchanges.
 */
#include "devbackend/server/connection_exchanges.h"

#include "build_settings.h"
#include "devbackend/scramble/scrambler.h"
#include "devbackend/server/dev_backend.h"
#include "service/backend_digest.h"
#include "service/endpoints.h"
#include "util/base64.h"

namespace norvak::devbackend {

namespace {

using service::Md5Hex;
using util::Base64Encode;

const Line* findLine(const BackendData& data, const std::string& address) {
    for (const auto& area : data.areas)
        for (const auto& line : area.lines)
            if (line.address == address && line.mode != "2") return &line;
    return nullptr;
}

Reply ipCheck(const BackendContext& context, const Request& request) {
    const std::string user = fieldValue(request.fields, "username");
    const std::string password = fieldValue(request.fields, "Upassword");
    const Account* account = context.data.findAccount(user);
    // Every failure gives the same empty reply: an unknown user, a wrong password, a state other
    // than "ok" or a wrong check code.
    if (!account || account->password != password || account->state != "ok" ||
        fieldValue(request.fields, "checkcode") != checkCodeFor(user, password))
        return {200, ""};
    const std::string server = fieldValue(request.fields, "serverip");
    const Line* line = findLine(context.data, server);
    if (!line) return {200, ""};
    // The issued name is Base64-encoded twice. The password derives only from user and server, so
    // repeated checks of one line issue the same password.
    if (line->markNum == "2")
        return {200, Base64Encode(Base64Encode(issuedDialName(user))) +
                         std::string(build::kConnectSeparatorB) +
                         scrambleDialPassword(issuedDialPassword(user, server))};
    if (line->markNum == "8") return {200, std::string(build::kConnectTokenA)};
    return {200, "ok" + std::string(build::kConnectSeparatorC) +
                     Base64Encode(Base64Encode(namedDialAccount(user)))};
}

Reply statusCheck(const BackendContext& context, const Request& request) {
    const Account* account = context.data.findAccount(fieldValue(request.fields, "username"));
    // No password is checked here; an unknown user gets an empty reply, and any state other than
    // the two verdicts counts as "ok".
    if (!account) return {200, ""};
    if (account->state == "expire") return {200, std::string(build::kStatusTokenB)};
    if (account->state == "useup") return {200, std::string(build::kStatusTokenC)};
    return {200, "ok"};
}

}  // namespace

std::string checkCodeFor(const std::string& user, const std::string& password) {
    // Each credential is hashed, salted and hashed again. The two results are combined with a salt
    // into keyA, keyB derives from keyA, and the code is the hash of keyA, the check salt and
    // keyB.
    const std::string userHash = Md5Hex(Md5Hex(user) + std::string(build::kUserSalt));
    const std::string passwordHash = Md5Hex(Md5Hex(password) + std::string(build::kPasswordSalt));
    const std::string keyA = Md5Hex(userHash + passwordHash + std::string(build::kKeySaltA));
    const std::string keyB = Md5Hex(keyA + std::string(build::kKeySaltB));
    return Md5Hex(keyA + std::string(build::kCheckSalt) + keyB);
}

std::string issuedDialName(const std::string& user) {
    return "nvk2-" + user;
}

std::string issuedDialPassword(const std::string& user, const std::string& serverAddress) {
    return Md5Hex(user + "@" + serverAddress).substr(0, 12);
}

std::string namedDialAccount(const std::string& user) {
    return "nvkc-" + user;
}

std::vector<Exchange> connectionExchanges(const BackendContext& context) {
    const BackendContext* c = &context;
    namespace paths = service::paths;
    return {
        {"ipcheck",
         "POST",
         {std::string(paths::kIpCheck)},
         [c](const Request& r) { return ipCheck(*c, r); }},
        {"statuscheck",
         "POST",
         {std::string(paths::kStatusCheck)},
         [c](const Request& r) { return statusCheck(*c, r); }},
        {"stopcheck",
         "POST",
         {std::string(paths::kStopCheck)},
         [](const Request&) {
             return Reply{200, "ok"};
         }},
    };
}

}  // namespace norvak::devbackend
