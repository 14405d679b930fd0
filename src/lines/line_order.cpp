#include "lines/line_order.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <numeric>

namespace norvak::lines {

std::optional<std::int64_t> parseInteger(const std::string& text) {
    const std::optional<std::int64_t> fallback;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return fallback;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fallback;
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return fallback;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) return fallback;
    return value;
}

std::int64_t integerOr(const std::string& text, std::int64_t fallback) {
    return parseInteger(text).value_or(fallback);
}

std::int64_t delayKey(const std::string& delay) {
    return integerOr(delay, kUnmeasuredDelayKey);
}

ColumnKeys makeColumnKeys(const std::vector<const service::ps*>& lines, int column) {
    ColumnKeys keys;
    keys.column = column;
    if (column == kDelayColumn) {
        keys.numbers.reserve(lines.size());
        for (const service::ps* line : lines) keys.numbers.push_back(delayKey(line->delay));
        return keys;
    }
    keys.texts.reserve(lines.size());
    for (const service::ps* line : lines) {
        const std::string& text = column == kNameColumn ? line->name : line->onlinerate;
        keys.texts.push_back(QString::fromStdString(text).toStdU16String());
    }
    return keys;
}

std::vector<int> sortedOrder(const ColumnKeys& keys, bool ascending) {
    const std::size_t count = keys.column == kDelayColumn ? keys.numbers.size() : keys.texts.size();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    auto sortBy = [&](const auto& values) {
        if (ascending) {
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return values[a] < values[b]; });
        } else {
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return values[b] < values[a]; });
        }
    };
    if (keys.column == kDelayColumn) {
        sortBy(keys.numbers);
    } else {
        sortBy(keys.texts);
    }
    return order;
}

}  // namespace norvak::lines
