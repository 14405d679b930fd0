/*
 * Small text helpers shared by the DNS code: splitting into lines and words, joining, a suffix
 * test, taking the IPv4 address out of a resolver token, and an interface-name check. The name
 * check runs before names are placed into file paths or program arguments.
 */
#include "platform/linux/dns_text.h"

#include <net/if.h>

#include <sstream>

#include "platform/dns_config.h"

namespace norvak::platform::dnstext {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "", "b": empty lines are kept, but a trailing newline adds no element.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

std::string joined(const std::vector<std::string>& items, char separator) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::string> ipv4Token(std::string token) {
    auto cut = token.find_first_of("%#");
    if (cut != std::string::npos) token.resize(cut);
    if (!isDottedIpv4(token)) return std::nullopt;
    return token;
}

bool safeLinkName(const std::string& name) {
    // IF_NAMESIZE counts the terminating NUL, so a valid name is shorter than it. "." and ".."
    // would act as directory components, and a leading '-' would read as a program option.
    if (name.empty() || name.size() >= IF_NAMESIZE || name == "." || name == ".." || name[0] == '-')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.' || c == '@';
        if (!ok) return false;
    }
    return true;
}

}  // namespace norvak::platform::dnstext
