#pragma once

#include <string>

namespace norvak::util {

// Standard-alphabet Base64 decoding as the backend's texts need it: at most two trailing
// "=" are dropped, a single left-over character is ignored, and each decoded byte is one
// character of the result (a byte string, no character-set decoding). Characters outside
// the alphabet count as position 0.
std::string Base64Decode(const std::string& text);

// Standard Base64 with "=" padding; the stand-in backend and tests use it.
std::string Base64Encode(const std::string& bytes);

}  // namespace norvak::util
