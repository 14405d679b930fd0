#include "platform/linux/ppp_options.h"

#include <cstdio>

namespace norvak::platform {

std::optional<std::string> quotePppOptionValue(std::string_view value) {
    if (value.size() > kMaxPppOptionValue) return std::nullopt;
    std::string quoted = "\"";
    for (unsigned char c : value) {
        if (c == 0) return std::nullopt;
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            // Always three digits: pppd reads up to three octal digits, so a digit that
            // follows in the value is never taken into the escape.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    quoted += '"';
    return quoted;
}

void PppOptionsFile::flag(std::string_view name) {
    text_.append(name);
    text_ += '\n';
}

void PppOptionsFile::option(std::string_view name, std::string_view value) {
    std::optional<std::string> quoted = quotePppOptionValue(value);
    if (!quoted) {
        if (ok_) refused_ = std::string(name);
        ok_ = false;
        return;
    }
    text_.append(name);
    text_ += ' ';
    text_ += *quoted;
    text_ += '\n';
}

}  // namespace norvak::platform
