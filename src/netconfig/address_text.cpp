#include "netconfig/address_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace norvak::netconfig {
namespace {

std::array<std::uint8_t, 4> octetsOf(std::uint32_t address) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address, 4);
    return bytes;
}

// A decimal integer as the system's integer conversion reads it: optional sign, digits,
// within the signed 32-bit range.
std::optional<std::int32_t> decimalNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    if (begin == end || (*begin == '+')) return std::nullopt;
    std::int32_t value = 0;
    auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::uint32_t addressFromOctets(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    std::array<std::uint8_t, 4> bytes{a, b, c, d};
    std::uint32_t address = 0;
    std::memcpy(&address, bytes.data(), 4);
    return address;
}

std::string AddressText(std::uint32_t address) {
    auto b = octetsOf(address);
    char text[32];
    std::snprintf(text, sizeof text, "%3u.%3u.%3u.%3u", b[0], b[1], b[2], b[3]);
    return text;
}

std::uint32_t ParseAddress(const std::string& text) {
    std::array<std::string, 4> fields;
    std::string rest = text;
    for (int i = 0; i < 4; ++i) {
        if (i == 3) {
            fields[3] = rest;
            break;
        }
        auto dot = rest.find('.');
        if (dot == std::string::npos) {
            fields[i] = rest;
            break;
        }
        fields[i] = rest.substr(0, dot);
        rest.erase(0, dot + 1);
    }
    // Each step moves the octets read so far one place towards the front and puts the new
    // field last, so after four steps field i sits in octet i; a bad field clears them.
    std::array<std::uint8_t, 4> octets{};
    for (const std::string& field : fields) {
        auto number = decimalNumber(field);
        for (int i = 0; i < 3; ++i) octets[i] = octets[i + 1];
        octets[3] = 0;
        if (number)
            octets[3] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*number) & 0xFF);
        else
            octets = {};
    }
    return addressFromOctets(octets[0], octets[1], octets[2], octets[3]);
}

std::string StripSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out.push_back(c);
    return out;
}

}  // namespace norvak::netconfig
