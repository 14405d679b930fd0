#pragma once

#include <optional>
#include <string>
#include <vector>

namespace norvak::netconfig {

// The "aa" marker: passed instead of a server list, it clears an adapter's static list.
inline constexpr const char* kClearDnsMarker = "aa";

// A server list as the user or the system wrote it: addresses separated by commas and/or
// blanks. The addresses when every piece is a well-formed dotted IPv4 address and there
// is at least one; nullopt otherwise (so "1.1.1.1\noptions x" is refused whole).
std::optional<std::vector<std::string>> parseDnsList(const std::string& text);

// The well-formed addresses of a list, in order, skipping anything else.
std::vector<std::string> dnsServerCandidates(const std::string& text);

}  // namespace norvak::netconfig
