#pragma once

#include <optional>
#include <string>
#include <vector>

namespace norvak::devbackend {

// One subscriber account. `state` is "ok", "expire" or "useup".
struct Account {
    std::string user;
    std::string password;
    std::string state = "ok";
    std::string info;    // account information replied by a successful user check
    std::string infoEn;  // the same for the English script; falls back to `info`
};

// One line as the backend keeps it: the address in clear, scrambled when listed.
struct Line {
    std::string name;
    std::string address;
    std::string onlineRate;
    std::string markNum = "1";
    std::string l2tpStatus = "1";
    std::string mode = "0";
    std::string modeKey;
};

struct Area {
    std::string name;
    std::vector<Line> lines;
};

// What the node check announces.
struct NodeFacts {
    std::string serviceIp = "127.0.0.1";
    std::string version = "2.0";
    std::string level = "1";
    std::string interval = "218000";
    std::string updateUrl;     // empty: the check host's own "/download.html"
    std::string assignedHost;  // host:port handed out; empty: the check listener itself
};

// Accounts, lines and node facts of the stand-in backend, read from a JSON file.
struct BackendData {
    NodeFacts node;
    std::vector<Account> accounts;
    std::vector<Area> areas;

    const Account* findAccount(const std::string& user) const;
};

// Parses the JSON text; throws std::runtime_error with the reason when it is malformed.
BackendData parseBackendData(const std::string& jsonText);
BackendData loadBackendData(const std::string& path);

// The line list document for the listed areas: INI sections of
// "name=scrambled address,online rate,type,protocol|kind,relay pattern".
std::string lineListDocument(const std::vector<Area>& areas);

// The key the client sends as viewstr for these credentials.
std::string viewKeyFor(const std::string& user, const std::string& password);

}  // namespace norvak::devbackend
