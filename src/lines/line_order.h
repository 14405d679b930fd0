#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/line_record.h"

namespace norvak::lines {

// Columns of the line tree vt1.
enum LineColumn : int { kNameColumn = 0, kDelayColumn = 1, kOnlineRateColumn = 2 };
inline constexpr int kLineColumnCount = 3;

// A delay text that is not a number sorts as this value, after every measured line.
inline constexpr std::int64_t kUnmeasuredDelayKey = 37000000;

// A decimal integer text (optional sign, digits only, within 32 bits), or nullopt.
std::optional<std::int64_t> parseInteger(const std::string& text);
// The same with `fallback` for a text that is not such a number.
std::int64_t integerOr(const std::string& text, std::int64_t fallback);

// The sort key of a delay text: its value, or kUnmeasuredDelayKey for "NA", "禁ping" ...
std::int64_t delayKey(const std::string& delay);

// Sort keys of one column for every record, so a sort compares prepared values only.
// Column 1 compares integers; columns 0 and 2 compare the texts ordinally by UTF-16 code
// units, case-sensitive.
struct ColumnKeys {
    int column = kDelayColumn;
    std::vector<std::int64_t> numbers;  // column 1
    std::vector<std::u16string> texts;  // columns 0 and 2
};
ColumnKeys makeColumnKeys(const std::vector<const service::ps*>& lines, int column);

// The new order of the rows (new position -> old row) for a sort of `keys` in `ascending`
// or descending direction. The comparison is a strict weak ordering, so equal values keep
// their current order (a stable sort); unequal values come in the order that the line
// list's own comparison gives them.
std::vector<int> sortedOrder(const ColumnKeys& keys, bool ascending);

}  // namespace norvak::lines
