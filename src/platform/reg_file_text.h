#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The lexical pieces shared by the registry file's parser, writer and port rules.
namespace norvak::platform::regfile {

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
inline constexpr std::array<std::string_view, 5> kRootNames = {
    "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_USERS",
    "HKEY_CURRENT_CONFIG"};

inline bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

inline bool hasControl(std::string_view text) {
    for (char c : text) {
        if (isControl(c)) return true;
    }
    return false;
}

// Without the blanks and tabs at both ends (the file's own notion of white space).
inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of a hexadecimal digit, or -1.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace norvak::platform::regfile
