/*
 * Shortens text to a byte limit. The cut is moved back to the start of a UTF-8 character and an
 * ellipsis is appended. A limit smaller than the ellipsis itself gives an empty string.
 */
#include "util/label_text.h"

namespace norvak::util {

namespace {

constexpr std::string_view kEllipsis = "…";

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string labelText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    if (maxBytes < kEllipsis.size()) return {};
    // Example: with a limit of 10 bytes, at most 7 bytes remain before the three-byte ellipsis.
    std::size_t end = maxBytes - kEllipsis.size();
    while (end > 0 && isContinuationByte(text[end])) --end;  // the start of a character
    std::string cut(text.substr(0, end));
    cut += kEllipsis;
    return cut;
}

}  // namespace norvak::util
