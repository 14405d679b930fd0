/*
 * Fuzzes the line address and dial password decoders: any bytes must decode without crashing, and
 * decoding what the matching scrambler produced must give back the original text.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "devbackend/scramble/scrambler.h"
#include "service/descramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)norvak::service::DecodeLineAddress(text);
    (void)norvak::service::DecodeDialPassword(text);
    if (norvak::service::DecodeLineAddress(norvak::devbackend::scrambleLineAddress(text)) != text)
        __builtin_trap();
    if (norvak::service::DecodeDialPassword(norvak::devbackend::scrambleDialPassword(text)) != text)
        __builtin_trap();
    return 0;
}
