/*
 * Hand-written UTF-8 decoding and encoding, plus conversion to and from UTF-16 code units.
 * decodeUtf8At is the only validator: firstInvalidUtf8 walks text with it, and utf8ToUtf16 uses it
 * to replace each bad byte. appendUtf8 encodes code points back into bytes.
 */
#include "util/utf8.h"

namespace norvak::util {

std::optional<Utf8CodePoint> decodeUtf8At(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return Utf8CodePoint{lead, 1};
    std::size_t length = 0;
    // The second byte's range rules out overlong forms, surrogates and code points past
    // U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Continuation bytes, the overlong leads 0xC0 and 0xC1, and leads from 0xF5 up cannot
        // start a sequence.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is rejected, not read in part.
    if (pos + length > text.size()) return std::nullopt;
    if (byte(1) < low || byte(1) > high) return std::nullopt;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
    // C3 A9 the value starts at 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t value = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return Utf8CodePoint{value, length};
}

std::size_t firstInvalidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const auto decoded = decodeUtf8At(text, pos);
        // Returns the offset of the first byte where no valid sequence can start.
        if (!decoded) return pos;
        pos += decoded->length;
    }
    return std::string_view::npos;
}

// The byte count depends on the value alone; the values this file passes stay at or below
// U+10FFFF.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 code units to UTF-8; nullopt on an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // This also consumes the low unit: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, static_cast<char32_t>(code));
    }
    return out;
}

// UTF-8 to UTF-16 code units; a byte that breaks UTF-8 becomes U+FFFD.
std::vector<std::uint16_t> utf8ToUtf16(std::string_view text) {
    std::vector<std::uint16_t> units;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto decoded = decodeUtf8At(text, i);
        if (!decoded) {
            units.push_back(0xFFFD);
            // Only one byte is skipped per failure, so a truncated E2 82 becomes two U+FFFD units.
            ++i;
            continue;
        }
        std::uint32_t code = decoded->value;
        if (code >= 0x10000) {
            // A value past U+FFFF splits into a high and a low surrogate: 0x1F600 becomes D83D
            // DE00.
            code -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(code));
        }
        i += decoded->length;
    }
    return units;
}

}  // namespace norvak::util
