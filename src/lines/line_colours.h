#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace norvak::lines {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

// Every cell's text rectangle is widened by this many pixels on the left and the right.
inline constexpr int kCellTextWidening = 4;

// How a cell of the line tree is drawn: the focused row is filled light blue with bold
// blue text; the delay then picks a fill that replaces the focus fill (the text stays
// bold blue): grey for a failed probe, none for "NA", green to yellow-green by value.
struct CellLook {
    std::optional<Rgb> fill;
    bool boldBlueText = false;
};

CellLook cellLook(std::string_view delay, bool focusedRow);

// The fill the delay alone gives (what a row without focus shows).
std::optional<Rgb> delayFill(std::string_view delay);

// Whether the delay text is one of the failure texts ("超时", "禁ping", "Unknown" and the
// Traditional forms).
bool isFailedDelay(std::string_view delay);

}  // namespace norvak::lines
