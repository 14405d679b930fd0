/*
 * Parses integer texts and orders the rows of the line tree by a chosen column. makeColumnKeys
 * first turns every record's cell into a prepared key: an integer for the delay column and a
 * UTF-16 text otherwise. sortedOrder then stable-sorts row indexes by those keys. The ColumnKeys
 * vectors are cleared but not freed, so repeated sorts reuse their storage.
 */
#include "lines/line_order.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <numeric>

namespace norvak::lines {

std::optional<std::int64_t> parseInteger(std::string_view text) {
    const std::optional<std::int64_t> fallback;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An empty text or a lone sign is not a number.
    if (i == text.size()) return fallback;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fallback;
        value = value * 10 + (text[i] - '0');
        // Stopping at 2^31 keeps the int64 from overflowing and still lets "-2147483648" through.
        // After negation, the check below rejects a positive 2147483648.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return fallback;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) return fallback;
    return value;
}

std::int64_t integerOr(std::string_view text, std::int64_t fallback) {
    return parseInteger(text).value_or(fallback);
}

std::int64_t delayKey(std::string_view delay) {
    return integerOr(delay, kUnmeasuredDelayKey);
}

void makeColumnKeys(std::size_t count, const std::function<const service::ps&(std::size_t)>& line,
                    int column, ColumnKeys& keys) {
    keys.column = column;
    keys.numbers.clear();
    keys.texts.clear();
    if (column == kDelayColumn) {
        keys.numbers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) keys.numbers.push_back(delayKey(line(i).delay()));
        return;
    }
    keys.texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Every column other than the delay and name columns reads onlinerate.
        const std::string_view text = column == kNameColumn ? line(i).name() : line(i).onlinerate();
        keys.texts.push_back(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String());
    }
}

void sortedOrder(const ColumnKeys& keys, bool ascending, std::vector<int>& order) {
    const std::size_t count = keys.column == kDelayColumn ? keys.numbers.size() : keys.texts.size();
    order.resize(count);
    std::iota(order.begin(), order.end(), 0);
    auto sortBy = [&](const auto& values) {
        if (ascending) {
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return values[a] < values[b]; });
        } else {
            // Descending swaps the operands instead of using >. The comparison stays a strict weak
            // ordering, so equal keys keep their current order.
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return values[b] < values[a]; });
        }
    };
    if (keys.column == kDelayColumn) {
        sortBy(keys.numbers);
    } else {
        sortBy(keys.texts);
    }
}

}  // namespace norvak::lines
