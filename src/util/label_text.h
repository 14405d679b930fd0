#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvak::util {

// The most of a text that a label or a tray notice is given: a label shows a line or a
// few, so anything longer only costs memory and layout time on the window's thread (a
// 15 MiB account text from the backend took 675 MB and seconds). 4 KiB is far more than
// any label shows.
inline constexpr std::size_t kMaxLabelTextBytes = 4096;

// `text` as a label gets it: whole when it fits in `maxBytes`, else cut at a character
// boundary (never inside a UTF-8 sequence) and ended with "…", within `maxBytes`.
std::string labelText(std::string_view text, std::size_t maxBytes = kMaxLabelTextBytes);

}  // namespace norvak::util
