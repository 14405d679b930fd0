#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// UTF-16 code units to UTF-8; nullopt on an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(const std::vector<std::uint16_t>& units);

// UTF-8 to UTF-16 code units; a byte that breaks UTF-8 becomes U+FFFD.
std::vector<std::uint16_t> utf8ToUtf16(std::string_view text);

}  // namespace norvak::util
