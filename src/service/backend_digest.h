#pragma once

#include <string>

namespace norvak::service {

// MD5 of the text's bytes (UTF-8) as 32 lower-case hexadecimal digits: the digest behind
// the backend's login hashes, connect keys and check code (OpenSSL's EVP interface).
// Empty where OpenSSL offers no MD5 (a FIPS-only configuration).
std::string Md5Hex(const std::string& text);

}  // namespace norvak::service
