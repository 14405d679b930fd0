/*
 * Undoes the backend's encodings by alternating a swap of two leading segments with a Base64
 * decode, using the pass lengths from the build settings.
 */
#include "service/descramble.h"

#include "build_settings.h"
#include "util/base64.h"

namespace norvak::service {

std::string swapLeadingSegments(const std::string& text, std::size_t length) {
    std::size_t first = std::min(length, text.size());
    // The second segment is taken from what remains after the first. For example, "abcde" with
    // length 4 swaps "abcd" with "e", giving "eabcd".
    std::size_t second = std::min(length, text.size() - first);
    return text.substr(first, second) + text.substr(0, first) + text.substr(first + second);
}

std::string DecodeLineAddress(const std::string& text) {
    std::string result = text;
    for (int length : build::kAddressSwapLengths)
        result = util::Base64Decode(swapLeadingSegments(result, static_cast<std::size_t>(length)));
    return result;
}

std::string DecodeDialPassword(const std::string& text) {
    std::string result = text;
    for (int i = 0; i < build::kPasswordPlainDecodes; ++i) result = util::Base64Decode(result);
    int pass = 1;
    for (int length : build::kPasswordSwapLengths) {
        // Passes count from 1. On the drop pass, up to kPasswordDropCount leading characters are
        // erased before that pass's swap; a shorter text is emptied.
        if (pass == build::kPasswordDropPass)
            result.erase(0, std::min<std::size_t>(build::kPasswordDropCount, result.size()));
        result = util::Base64Decode(swapLeadingSegments(result, static_cast<std::size_t>(length)));
        ++pass;
    }
    return result;
}

}  // namespace norvak::service
