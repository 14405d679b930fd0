#pragma once

#include <string>

namespace norvak::devbackend {

// The backend's side of the client's descramblers: DecodeLineAddress(scrambleLineAddress(x))
// and DecodeDialPassword(scrambleDialPassword(x)) give x back for every byte string x.
std::string scrambleLineAddress(const std::string& address);
std::string scrambleDialPassword(const std::string& password);

// The inverse of the client's leading-segment swap with this length.
std::string unswapLeadingSegments(const std::string& text, std::size_t length);

}  // namespace norvak::devbackend
