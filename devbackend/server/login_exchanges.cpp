/*
 * Builds the login exchanges: the node check, the user check and the two line list downloads. Each
 * handler reads accounts and node facts from the context's data, and the node check also reads an
 * update announced through the script. The returned handlers keep a pointer to the context, so the
 * context must outlive them.
 */
#include "devbackend/server/login_exchanges.h"

#include "devbackend/server/dev_backend.h"
#include "service/endpoints.h"

namespace norvak::devbackend {

namespace {

namespace paths = service::paths;

// "client-service|version-level-x-interval|host:port|(url)|z"
Reply nodeCheck(const BackendContext& context, const Request& request) {
    // Works on a copy, so an announced update never alters the data file's facts.
    NodeFacts facts = context.data.node;
    std::string url = facts.updateUrl.empty() ? "http://" + context.checkHost() + "/download.html"
                                              : facts.updateUrl;
    if (auto update = context.script.update()) {
        facts.version = update->version;
        facts.level = update->level;
        if (!update->url.empty()) url = update->url;
    }
    std::string host = facts.assignedHost.empty() ? context.checkHost() : facts.assignedHost;
    return {200, request.remoteAddress + "-" + facts.serviceIp + "|" + facts.version + "-" +
                     facts.level + "-x-" + facts.interval + "|" + host + "|(" + url + ")|z"};
}

// An unknown user and a wrong password both give "error". The states "expire" and "useup" are sent
// back as the reply text. Otherwise the "_en" path gets the English info, and the plain and "_tw"
// paths get the default info.
Reply userCheck(const BackendContext& context, const Request& request) {
    const Account* account = context.data.findAccount(fieldValue(request.fields, "UserID"));
    if (!account || account->password != fieldValue(request.fields, "Upassword"))
        return {200, "error"};
    if (account->state == "expire" || account->state == "useup") return {200, account->state};
    return {200, languageOfPath(request.path) == 2 ? account->infoEn : account->info};
}

// An empty document for a wrong view key or an unknown user.
Reply lineList(const BackendContext& context, const Request& request) {
    // Reads credentials from the query, not the body, and requires the state "ok", so expired or
    // used-up accounts also get the empty document.
    auto query = parseFormText(request.query);
    const Account* account = context.data.findAccount(fieldValue(query, "viewuser"));
    if (!account || account->state != "ok" ||
        viewKeyFor(account->user, account->password) != fieldValue(query, "viewstr"))
        return {200, ""};
    return {200, lineListDocument(context.data.areas), "text/plain"};
}

}  // namespace

std::vector<Exchange> loginExchanges(const BackendContext& context) {
    const BackendContext* c = &context;
    // Both list downloads share one handler but have their own exchange names, so each can be
    // scripted separately.
    return {
        {"netcheck",
         "GET",
         {std::string(paths::kNodeCheck)},
         [c](const Request& r) { return nodeCheck(*c, r); }},
        {"usercheck", "POST", withLanguageVariants(std::string(paths::kUserCheck)),
         [c](const Request& r) { return userCheck(*c, r); }},
        {"vpnlist", "GET", withLanguageVariants(std::string(paths::kLineList)),
         [c](const Request& r) { return lineList(*c, r); }},
        {"flushvpnlist", "GET", withLanguageVariants(std::string(paths::kLineListRefresh)),
         [c](const Request& r) { return lineList(*c, r); }},
    };
}

}  // namespace norvak::devbackend
