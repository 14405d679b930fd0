/*
 * Converts between bytes and standard-alphabet Base64. Decoding maps each character to its six-bit
 * position through a 256-entry table built at compile time from the alphabet, then packs four
 * positions into three bytes. Encoding reads three bytes into a 24-bit value, writes four alphabet
 * characters, and pads a short last group with '='.
 */
#include "util/base64.h"

#include <array>

namespace norvak::util {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<unsigned char, 256> makePositions() {
    std::array<unsigned char, 256> positions{};
    // Entries for bytes outside the alphabet stay zero-initialised, so they decode like 'A'.
    for (unsigned char i = 0; i < 64; ++i) positions[static_cast<unsigned char>(kAlphabet[i])] = i;
    return positions;
}

constexpr auto kPositions = makePositions();

unsigned position(char c) {
    return kPositions[static_cast<unsigned char>(c)];
}

}  // namespace

std::string Base64Decode(const std::string& text) {
    std::size_t n = text.size();
    if (n > 0 && text[n - 1] == '=') --n;
    if (n > 0 && text[n - 1] == '=') --n;

    std::string out;
    out.reserve(n / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        unsigned a = position(text[i]), b = position(text[i + 1]);
        unsigned c = position(text[i + 2]), d = position(text[i + 3]);
        // Worked example: "TWFu" gives positions 19, 22, 5 and 46. 19*4 + 22/16 = 77 ('M'),
        // (22%16)*16 + 5/4 = 97 ('a'), and (5%4)*64 + 46 = 110 ('n').
        out.push_back(static_cast<char>((a * 4 + b / 16) % 256));
        out.push_back(static_cast<char>(((b % 16) * 16 + c / 4) % 256));
        out.push_back(static_cast<char>(((c % 4) * 64 + d) % 256));
    }
    // A remainder of two characters yields one byte and a remainder of three yields two. A single
    // leftover character carries only six bits, so it adds nothing.
    std::size_t rest = n - i;
    if (rest >= 2) {
        unsigned a = position(text[i]), b = position(text[i + 1]);
        out.push_back(static_cast<char>((a * 4 + b / 16) % 256));
        if (rest == 3) {
            unsigned c = position(text[i + 2]);
            out.push_back(static_cast<char>(((b % 16) * 16 + c / 4) % 256));
        }
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The first byte fills bits 23 to 16. Missing second and third bytes leave zeros, and
        // those positions are then written as '='.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[v & 63] : '=');
    }
    return out;
}

}  // namespace norvak::util
