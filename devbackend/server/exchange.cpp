/*
 * Helpers the exchanges share: mapping roles to and from their names, decoding form text, and
 * deriving the language variants of a script path. parseFormText splits on '&' and '=' and decodes
 * each half with percentDecode; fieldValue then searches the resulting pairs.
 */
#include "devbackend/server/exchange.h"

namespace norvak::devbackend {

const char* roleName(Role role) {
    switch (role) {
        case Role::check:
            return "check";
        case Role::fallback:
            return "fallback";
        case Role::account:
            return "account";
    }
    // Reached only for a value outside the three enumerators.
    return "check";
}

// On an unknown name, returns false and leaves `role` unchanged.
bool roleFromName(const std::string& name, Role& role) {
    for (Role r : {Role::check, Role::fallback, Role::account}) {
        if (name == roleName(r)) {
            role = r;
            return true;
        }
    }
    return false;
}

std::string percentDecode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the '%'. A '%' followed by anything that is not two hex
        // digits is copied literally, so "%zz" stays "%zz" while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex(text[i + 1]), low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // '+' is decoded to a space, as in form bodies; "%2B" keeps a literal plus.
        out += text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseFormText(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    // The `<=` lets the last piece after the final '&' be read. Empty text yields no fields, and
    // "a=1&&b" yields ("a","1") and ("b","").
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (!piece.empty()) {
            std::size_t eq = piece.find('=');
            if (eq == std::string::npos)
                fields.emplace_back(percentDecode(piece), "");
            else
                fields.emplace_back(percentDecode(piece.substr(0, eq)),
                                    percentDecode(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

std::string fieldValue(const std::vector<std::pair<std::string, std::string>>& fields,
                       const std::string& name) {
    // Returns the first match, so a repeated field keeps its earliest value.
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

std::vector<std::string> withLanguageVariants(const std::string& path) {
    std::vector<std::string> paths{path};
    // The last ".php" gets each suffix inserted before it: "/u.php" also gives "/u_en.php" and
    // "/u_tw.php". Paths without ".php" get no variants.
    std::size_t dot = path.rfind(".php");
    if (dot == std::string::npos) return paths;
    for (const char* suffix : {"_en", "_tw"}) {
        std::string variant = path;
        variant.insert(dot, suffix);
        paths.push_back(variant);
    }
    return paths;
}

int languageOfPath(const std::string& path) {
    if (path.find("_en.php") != std::string::npos) return 2;
    if (path.find("_tw.php") != std::string::npos) return 3;
    return 1;
}

}  // namespace norvak::devbackend
