#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/line_record.h"

namespace norvak::lines {

// Columns of the line tree vt1.
enum LineColumn : int { kNameColumn = 0, kDelayColumn = 1, kOnlineRateColumn = 2 };
inline constexpr int kLineColumnCount = 3;

// A delay text that is not a number sorts as this value, after every measured line.
inline constexpr std::int64_t kUnmeasuredDelayKey = 37000000;

// A decimal integer text (optional sign, digits only, within 32 bits), or nullopt.
std::optional<std::int64_t> parseInteger(std::string_view text);
// The same with `fallback` for a text that is not such a number.
std::int64_t integerOr(std::string_view text, std::int64_t fallback);

// The sort key of a delay text: its value, or kUnmeasuredDelayKey for "NA", "禁ping" ...
std::int64_t delayKey(std::string_view delay);

// Sort keys of one column for every record, so a sort compares prepared values only.
// Column 1 compares integers; columns 0 and 2 compare the texts ordinally by UTF-16 code
// units, case-sensitive.
// The vectors keep their storage from one sort to the next.
struct ColumnKeys {
    int column = kDelayColumn;
    std::vector<std::int64_t> numbers;  // column 1
    std::vector<std::u16string> texts;  // columns 0 and 2
};
// Fills `keys` with the keys of `column` for the records line(0) .. line(count - 1).
void makeColumnKeys(std::size_t count, const std::function<const service::ps&(std::size_t)>& line,
                    int column, ColumnKeys& keys);

// The new order of the rows (new position -> old row) for a sort of `keys` in `ascending`
// or descending direction, written into `order`. The comparison is a strict weak ordering,
// so equal values keep their current order (a stable sort); unequal values come in the
// order that the line list's own comparison gives them.
void sortedOrder(const ColumnKeys& keys, bool ascending, std::vector<int>& order);

}  // namespace norvak::lines
