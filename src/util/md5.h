#pragma once

#include <string>

namespace norvak::util {

// MD5 of the text's bytes (UTF-8) as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& text);

}  // namespace norvak::util
