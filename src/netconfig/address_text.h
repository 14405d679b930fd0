#pragma once

#include <cstdint>
#include <string>

namespace norvak::netconfig {

// Addresses are 32-bit values in network byte order: the first octet sits in the lowest
// byte of memory, as in packets and in the route table's rows.
std::uint32_t addressFromOctets(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

// The four octets, first first, each right-aligned in three characters, joined by ".":
// 0 gives "  0.  0.  0.  0".
std::string AddressText(std::uint32_t address);

// Reads "a.b.c.d" field by field (four fields, missing ones empty; the fourth is the rest
// of the text). A field that is not a decimal number resets what was read so far to 0 and
// the later fields still go in, so "8.8.8" and "1.2.3.4.5" give 0 and "1.x.3.4" gives
// 0.0.3.4. An octet keeps the low 8 bits of its number.
std::uint32_t ParseAddress(const std::string& text);

// The text with every blank (code 32) removed.
std::string StripSpaces(const std::string& text);

}  // namespace norvak::netconfig
