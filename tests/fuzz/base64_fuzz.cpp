/*
 * Fuzzes Base64 decoding: decoded output must never be longer than the input, and encoding then
 * decoding any bytes must give them back unchanged.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded = norvak::util::Base64Decode(text);
    if (decoded.size() > size) __builtin_trap();
    if (norvak::util::Base64Decode(norvak::util::Base64Encode(text)) != text) __builtin_trap();
    return 0;
}
