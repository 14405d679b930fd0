/*
 * Checks that splitFive and splitTen agree on every piece splitFive returns, for separators of
 * zero to seven bytes. It also runs trimming and case-insensitive replace-all only to catch
 * crashes.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/strings.h"

// Input: separator length in the first byte, then separator, then text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::size_t sepLength = data[0] % 8;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string separator = rest.substr(0, sepLength);
    // When fewer bytes follow than the separator length asks for, the separator is shorter than
    // asked and the text is empty.
    std::string text = rest.substr(std::min(sepLength, rest.size()));
    auto five = norvak::util::splitFive(text, separator);
    auto ten = norvak::util::splitTen(text, separator);
    for (std::size_t i = 0; i < five.size(); ++i)
        if (five[i] != ten[i]) __builtin_trap();
    (void)norvak::util::trimmed(text);
    (void)norvak::util::replaceText(text, separator, "x", {.replaceAll = true, .ignoreCase = true});
    return 0;
}
