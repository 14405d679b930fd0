#pragma once

#include <string>

namespace norvak::service {

// Swaps the first `length` characters with the next `length` (as far as the text
// reaches); the rest follows unchanged.
std::string swapLeadingSegments(const std::string& text, std::size_t length);

// The line address as the backend scrambles it: per pass of the build's scheme a swap of
// the leading segments, then a Base64 decode.
std::string DecodeLineAddress(const std::string& text);

// The dial password of an ipcheck reply: the scheme's plain Base64 decodes, then swap
// passes, removing the scheme's leading characters before one of them. The result is a
// byte string (one character per decoded byte).
std::string DecodeDialPassword(const std::string& text);

}  // namespace norvak::service
