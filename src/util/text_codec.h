#pragma once

#include <optional>
#include <string>

namespace norvak::util {

// Decodes bytes in the build's reply code page (GB18030 by default) to UTF-8;
// nullopt when the bytes are not valid in that code page.
std::optional<std::string> decodeReply(const std::string& bytes);
// The inverse, for the stand-in backend and tests; nullopt when not representable.
std::optional<std::string> encodeReply(const std::string& utf8);

}  // namespace norvak::util
