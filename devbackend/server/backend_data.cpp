/*
 * Reads the backend's JSON data file into node facts, accounts and areas of lines, and builds the
 * texts derived from them: the line list with each address scrambled, and the view key for a pair
 * of credentials. Missing keys fall back to defaults. A text key holding a non-text value, an
 * account without a user, or a line without a name stops the parse with std::runtime_error.
 */
#include "devbackend/server/backend_data.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "devbackend/scramble/scrambler.h"
#include "service/backend_digest.h"

namespace norvak::devbackend {

namespace {

using nlohmann::json;

std::string text(const json& object, const char* key, const std::string& fallback = {}) {
    auto it = object.find(key);
    // A missing key and an explicit null both give the fallback; any other non-string value, a
    // number included, throws.
    if (it == object.end() || it->is_null()) return fallback;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

Account parseAccount(const json& item) {
    Account account;
    account.user = text(item, "user");
    account.password = text(item, "password");
    account.state = text(item, "state", "ok");
    account.info = text(item, "info");
    // Read after info, so an absent infoEn copies the info already parsed.
    account.infoEn = text(item, "infoEn", account.info);
    if (account.user.empty()) throw std::runtime_error("an account has no user name");
    return account;
}

Line parseLine(const json& item) {
    Line line;
    line.name = text(item, "name");
    line.address = text(item, "address");
    line.onlineRate = text(item, "onlinerate", "100%");
    line.markNum = text(item, "marknum", "1");
    line.l2tpStatus = text(item, "l2tpstatus", "1");
    line.mode = text(item, "mode", "0");
    line.modeKey = text(item, "modekey");
    if (line.name.empty()) throw std::runtime_error("a line has no name");
    return line;
}

}  // namespace

const Account* BackendData::findAccount(const std::string& user) const {
    // Linear scan; with duplicate user names the first in file order wins.
    for (const auto& account : accounts)
        if (account.user == user) return &account;
    return nullptr;
}

BackendData parseBackendData(const std::string& jsonText) {
    json root;
    try {
        root = json::parse(jsonText);
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("not JSON: ") + e.what());
    }
    if (!root.is_object()) throw std::runtime_error("the top level is not an object");
    BackendData data;
    // Without a "node" object every fact keeps its NodeFacts default; a present node keeps the
    // default for each key it lacks.
    if (auto node = root.find("node"); node != root.end()) {
        data.node.serviceIp = text(*node, "serviceIp", data.node.serviceIp);
        data.node.version = text(*node, "version", data.node.version);
        data.node.level = text(*node, "level", data.node.level);
        data.node.interval = text(*node, "interval", data.node.interval);
        data.node.updateUrl = text(*node, "updateUrl");
        data.node.assignedHost = text(*node, "assignedHost");
    }
    // A missing "accounts" or "areas" key gives an empty list; an area's name is not checked and
    // may be empty.
    for (const auto& item : root.value("accounts", json::array()))
        data.accounts.push_back(parseAccount(item));
    for (const auto& item : root.value("areas", json::array())) {
        Area area{text(item, "name"), {}};
        for (const auto& line : item.value("lines", json::array()))
            area.lines.push_back(parseLine(line));
        data.areas.push_back(std::move(area));
    }
    return data;
}

BackendData loadBackendData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return parseBackendData(content.str());
}

std::string lineListDocument(const std::vector<Area>& areas) {
    std::string document;
    for (const auto& area : areas) {
        document += "[" + area.name + "]\r\n";
        for (const auto& line : area.lines) {
            // Example: area "East" with line "a", rate "100%" and the other defaults yields
            // "[East]\r\na=<scrambled address>,100%,1,1|0,\r\n", where the trailing comma comes
            // from an empty modeKey.
            document += line.name + "=" + scrambleLineAddress(line.address) + "," +
                        line.onlineRate + "," + line.markNum + "," + line.l2tpStatus + "|" +
                        line.mode + "," + line.modeKey + "\r\n";
        }
    }
    return document;
}

std::string viewKeyFor(const std::string& user, const std::string& password) {
    std::string pairHash = service::Md5Hex(user + password);
    // Md5Hex gives 32 hex digits, so substr(10, 22) keeps the last 22 of the second hash; the key
    // is the first 8 digits of the hash of those.
    std::string tail = service::Md5Hex(pairHash).substr(10, 22);
    return service::Md5Hex(tail).substr(0, 8);
}

}  // namespace norvak::devbackend
