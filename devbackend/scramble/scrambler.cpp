/*
 * Builds the scrambled texts that the client's descramblers take apart. Each layer Base64-encodes
 * the current text and then undoes one leading-segment swap, with the swap lengths taken from the
 * build settings. Dial passwords also get random filler at one pass, plus extra plain Base64
 * layers outside.
 */
#include "devbackend/scramble/scrambler.h"

#include <random>

#include "build_settings.h"
#include "util/base64.h"

namespace norvak::devbackend {

namespace {

// Filler for the characters the client drops; any text serves, random keeps it honest.
std::string filler(int count) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // thread_local gives each thread its own generator, so concurrent callers share no state; pick
    // spans 0..63, every index of the 64-character alphabet.
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 63);
    std::string text;
    for (int i = 0; i < count; ++i) text.push_back(kAlphabet[pick(random)]);
    return text;
}

}  // namespace

std::string unswapLeadingSegments(const std::string& text, std::size_t length) {
    std::size_t n = text.size();
    if (n <= length) return text;
    // Example with length 3: "ABCDEFG" becomes "DEF"+"ABC"+"G" = "DEFABCG"; "ABCDE" (under 6
    // characters) becomes "CDE"+"AB" = "CDEAB"; three characters or fewer pass unchanged.
    if (n >= 2 * length)
        return text.substr(length, length) + text.substr(0, length) + text.substr(2 * length);
    std::size_t shortPart = n - length;  // the client's second segment was this short
    return text.substr(shortPart) + text.substr(0, shortPart);
}

std::string scrambleLineAddress(const std::string& address) {
    std::string result = address;
    const auto& lengths = build::kAddressSwapLengths;
    // Lengths run last to first, so the first length in the list ends up as the outermost layer.
    for (auto it = lengths.rbegin(); it != lengths.rend(); ++it)
        result = unswapLeadingSegments(util::Base64Encode(result), static_cast<std::size_t>(*it));
    return result;
}

std::string scrambleDialPassword(const std::string& password) {
    std::string result = password;
    const auto& lengths = build::kPasswordSwapLengths;
    for (int pass = static_cast<int>(lengths.size()); pass >= 1; --pass) {
        result = unswapLeadingSegments(util::Base64Encode(result),
                                       static_cast<std::size_t>(lengths[pass - 1]));
        // The filler is prepended after this pass's swap, so it lies inside every layer added by
        // the passes with smaller numbers.
        if (pass == build::kPasswordDropPass) result = filler(build::kPasswordDropCount) + result;
    }
    // These plain encodings are outside all swapped layers.
    for (int i = 0; i < build::kPasswordPlainDecodes; ++i) result = util::Base64Encode(result);
    return result;
}

}  // namespace norvak::devbackend
