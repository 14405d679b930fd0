#pragma once

#include <optional>
#include <string>

namespace norvak::util {

// Decodes bytes in the build's reply code page (GB18030 by default) to UTF-8;
// nullopt when the bytes are not valid in that code page.
std::optional<std::string> decodeReply(const std::string& bytes);
// Decodes bytes in the named character set (an iconv name such as "utf-8", "gb2312",
// "big5") to UTF-8; nullopt when the set is unknown or the bytes are not valid in it.
std::optional<std::string> decodeCharset(const std::string& bytes, const std::string& charset);
// The inverse of decodeReply, for the stand-in backend and tests; nullopt when not representable.
std::optional<std::string> encodeReply(const std::string& utf8);

}  // namespace norvak::util
