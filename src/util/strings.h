#pragma once

#include <array>
#include <string>
#include <string_view>

namespace norvak::util {

using SplitFiveResult = std::array<std::string, 5>;
using SplitTenResult = std::array<std::string, 10>;

// The backend's split rule: pieces before each separator are kept only when not empty;
// what remains after the last separator is always kept, even when empty.
// "a||c" -> "a","c"; "|a" -> "a"; "a|" -> "a",""; "" -> "".
// Fills the first N pieces, the other slots stay empty.
SplitFiveResult splitFive(const std::string& text, const std::string& separator);
SplitTenResult splitTen(const std::string& text, const std::string& separator);

struct ReplaceOptions {
    bool replaceAll = false;
    bool ignoreCase = false;
};
// Replaces the first (or every) occurrence of `from`; ignoreCase folds ASCII letters.
std::string replaceText(const std::string& text, const std::string& from, const std::string& to,
                        ReplaceOptions options);

// Removes leading and trailing blanks and control characters (code 32 and below).
std::string trimmed(const std::string& text);

// ASCII letters in lower case; every other byte stays as it is.
constexpr char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string asciiLowered(std::string_view text);
// Comparisons that ignore the case of ASCII letters; other bytes compare as they are.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace norvak::util
