#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvak::util {

struct Utf8CodePoint {
    char32_t value;
    std::size_t length;  // bytes it takes in the text
};

// The code point starting at `pos`, read strictly: nullopt for a stray or missing
// continuation byte, an overlong form, a surrogate, anything above U+10FFFF, a sequence cut
// short by the end of the text, and `pos` at or past the end.
std::optional<Utf8CodePoint> decodeUtf8At(std::string_view text, std::size_t pos);

// Offset of the first byte where `text` stops being strict UTF-8, or npos.
std::size_t firstInvalidUtf8(std::string_view text);

// Appends the UTF-8 form of a code point (up to U+10FFFF).
void appendUtf8(std::string& out, char32_t code);

}  // namespace norvak::util
