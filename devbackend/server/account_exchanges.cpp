/*
 * Answers the three account exchanges from the loaded data without changing it. Each handler is
 * bound to a pointer to the context, so the context must outlive the returned exchanges.
 */
#include "devbackend/server/account_exchanges.h"

#include "devbackend/server/dev_backend.h"
#include "service/endpoints.h"

namespace norvak::devbackend {

namespace {

bool knownAccount(const BackendContext& context, const Request& request) {
    const Account* account = context.data.findAccount(fieldValue(request.fields, "UserID"));
    // A missing UserID matches no account, since parsed accounts always have a non-empty user
    // name; with duplicate names the first account decides.
    return account && account->password == fieldValue(request.fields, "Upassword");
}

Reply registerAccount(const BackendContext& context, const Request& request) {
    if (context.data.findAccount(fieldValue(request.fields, "UserID"))) return {200, "2"};
    return {200, "ok"};
}

Reply recharge(const BackendContext& context, const Request& request) {
    // Credentials are checked first, so a wrong password gets "1" whatever the card is; an empty
    // card number matches neither prefix and gets "ok".
    if (!knownAccount(context, request)) return {200, "1"};
    const std::string card = fieldValue(request.fields, "mycardid");
    if (card.starts_with("0")) return {200, "2"};
    if (card.starts_with("9")) return {200, "3"};
    return {200, "ok"};
}

Reply changePassword(const BackendContext& context, const Request& request) {
    if (!knownAccount(context, request)) return {200, "1"};
    return {200, "ok"};
}

}  // namespace

std::vector<Exchange> accountExchanges(const BackendContext& context) {
    const BackendContext* c = &context;
    namespace paths = service::paths;
    return {
        {"register",
         "POST",
         {std::string(paths::kRegister)},
         [c](const Request& r) { return registerAccount(*c, r); }},
        {"recharge",
         "POST",
         {std::string(paths::kRecharge)},
         [c](const Request& r) { return recharge(*c, r); }},
        {"changepassword",
         "POST",
         {std::string(paths::kChangePassword)},
         [c](const Request& r) { return changePassword(*c, r); }},
    };
}

}  // namespace norvak::devbackend
