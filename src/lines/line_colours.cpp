/*
 * Turns a line's delay text into the colours its tree cell is drawn with. isFailedDelay recognises
 * the failure texts in both their Simplified and Traditional form. delayFill builds on it to pick
 * a grey, absent or green-to-yellow-green fill, and cellLook lays that fill over the focus look of
 * the row.
 */
#include "lines/line_colours.h"

#include "lines/line_order.h"
#include "settings/languages.h"

namespace norvak::lines {
namespace {

const Rgb kFocusFill{100, 200, 255};
const Rgb kFailedFill{164, 162, 165};

}  // namespace

bool isFailedDelay(std::string_view delay) {
    static const std::string timeout = "超时";
    static const std::string noPing = "禁ping";
    // The Traditional forms are converted once, on the first call, and the function-local statics
    // then reuse them.
    static const std::string timeoutTraditional = settings::ToTraditional(timeout);
    static const std::string noPingTraditional = settings::ToTraditional(noPing);
    return delay == timeout || delay == timeoutTraditional || delay == noPing ||
           delay == noPingTraditional || delay == "Unknown";
}

std::optional<Rgb> delayFill(std::string_view delay) {
    if (isFailedDelay(delay)) return kFailedFill;
    if (delay == "NA") return std::nullopt;
    // Any text that is not an integer counts as 0 and gets the greenest band. For example, "abc"
    // gives 0, which is at most 200 and yields {170, 255, 155}; "230" falls in the second band and
    // "301" in the last one.
    const std::int64_t value = integerOr(delay, 0);
    if (value <= 200) return Rgb{170, 255, 155};
    if (value <= 250) return Rgb{200, 255, 150};
    if (value <= 300) return Rgb{225, 255, 140};
    return Rgb{240, 255, 140};
}

CellLook cellLook(std::string_view delay, bool focusedRow) {
    CellLook look;
    if (focusedRow) {
        look.fill = kFocusFill;
        look.boldBlueText = true;
    }
    // The focus fill stays only when the delay gives no fill ("NA"). The bold blue text of a
    // focused row is never undone.
    if (std::optional<Rgb> fill = delayFill(delay)) look.fill = fill;
    return look;
}

}  // namespace norvak::lines
