#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace norvak::devbackend {

// The listeners of the backend, named after the endpoint settings they stand for.
enum class Role { check, fallback, account };

const char* roleName(Role role);
bool roleFromName(const std::string& name, Role& role);

// A request as an exchange sees it (and as the request log keeps it).
struct Request {
    Role role = Role::check;
    std::string method;
    std::string path;                                         // as sent, without the query
    std::string query;                                        // raw text after "?", may be empty
    std::string body;                                         // raw body as sent
    std::vector<std::pair<std::string, std::string>> fields;  // form fields, percent-decoded
    std::string userAgent;
    std::string contentType;
    std::string remoteAddress;
    int port = 0;  // the listener's port
};

// A reply: a UTF-8 text, encoded in the reply code page before it is sent.
struct Reply {
    int status = 200;
    std::string text;
    std::string contentType = "text/html";
};

// One exchange of the protocol: the paths it answers and how.
struct Exchange {
    std::string name;  // what the control endpoint scripts, e.g. "usercheck"
    std::string method;
    std::vector<std::string> paths;
    std::function<Reply(const Request&)> handle;
};

// Values of a form body or of a query, "&"-separated; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> parseFormText(const std::string& text);
std::string percentDecode(const std::string& text);
// The first value of `name`, or "".
std::string fieldValue(const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& name);

// The path with its language variants ("_en", "_tw" before ".php").
std::vector<std::string> withLanguageVariants(const std::string& path);
// 2 for a "_en" script, 3 for "_tw", else 1.
int languageOfPath(const std::string& path);

}  // namespace norvak::devbackend
