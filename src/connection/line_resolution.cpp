/*
 * Turns a line value from the line list into the address, type and mode code to dial. An ordinary
 * line, or a relay line (kind 2) without a pattern, is used as it stands. A relay line with a
 * pattern goes through three steps: delimitedItems splits the pattern into groups on '&' and
 * fragments on '|', relayExits weighs each non-relay line of the list by the groups its name
 * matches, and resolveLine draws one exit with drawBelow. The exits point into the list document,
 * so the document must outlive them.
 */
#include "connection/line_resolution.h"

#include <limits>
#include <map>
#include <unordered_set>

#include "connection/connect_rules.h"
#include "service/descramble.h"
#include "settings/settings_store.h"
#include "util/strings.h"

namespace norvak::connection {

namespace {

// NUL is not counted as blank, though an unquoted item still ends at it.
bool blank(unsigned char c) {
    return c >= 1 && c <= ' ';
}

// The five fields of a line value, with the protocol and kind split apart.
struct LineFields {
    std::string address;  // scrambled
    std::string type;
    std::string protocol;
    std::string kind;
    std::string modekey;
};

// Field 1 of the value is not used here; field 3 holds protocol and kind joined by '|'.
LineFields fieldsOf(const std::string& value) {
    auto fields = util::splitFive(value, ",");
    auto codes = util::splitFive(fields[3], "|");
    return {fields[0], fields[2], codes[0], codes[1], fields[4]};
}

// ASCII-only lowering, so area names that differ only in letter case count as repeats.
std::string foldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// A number in 0 .. bound - 1, each with the same probability, for bounds beyond 32 bits.
std::uint64_t drawBelow(platform::Random& random, std::uint64_t bound) {
    // The caller guarantees bound > 0; resolveLine returns before drawing when the total weight is
    // zero.
    if (bound <= std::numeric_limits<std::uint32_t>::max())
        return random.below(static_cast<std::uint32_t>(bound));
    constexpr std::uint64_t kRange = std::uint64_t{1} << 62;  // two draws of 31 bits
    // Rejection sampling: values at or above the largest multiple of bound below 2^62 are drawn
    // again, so every residue has the same number of sources. For bound 5e9, limit is 2^62 minus
    // (2^62 mod 5e9).
    const std::uint64_t limit = kRange - kRange % bound;
    for (;;) {
        std::uint64_t value =
            (std::uint64_t{random.below(1u << 31)} << 31) | random.below(1u << 31);
        if (value < limit || limit == 0) return value % bound;
    }
}

// Every fragment must occur in the line name, case-sensitively, and an empty fragment fails the
// group. An empty fragment list matches every line.
bool groupMatches(const std::vector<std::string>& fragments, const std::string& lineName) {
    for (const auto& fragment : fragments)
        if (fragment.empty() || lineName.find(fragment) == std::string::npos) return false;
    return true;
}

}  // namespace

std::vector<std::string> delimitedItems(const std::string& text, char delimiter) {
    std::vector<std::string> items;
    std::size_t i = 0, n = text.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n && blank(at(i))) ++i;
    while (i < n) {
        std::string item;
        // An unterminated quote runs to the end of the text, and text right after a closing quote
        // starts a new item.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            std::size_t start = i;
            while (i < n && at(i) > ' ' && text[i] != delimiter) ++i;
            item = text.substr(start, i - start);
        }
        items.push_back(item);
        while (i < n && blank(at(i))) ++i;
        if (i < n && text[i] == delimiter) {
            // "a&" gives "a" and "", while "a&&b" gives "a", "" and "b", because the second '&'
            // starts an unquoted item of length zero.
            if (i + 1 == n) items.emplace_back();
            do ++i;
            while (i < n && blank(at(i)));
        }
    }
    return items;
}

std::vector<RelayExit> relayExits(const service::LineListDocument& lineList,
                                  const std::string& modekey) {
    // Distinct groups with the number of times each stands in the pattern; a group with an
    // empty fragment matches no line and is left out.
    std::map<std::vector<std::string>, std::uint64_t> counted;
    // For "us&us&de|fast", counted becomes {["us"]:2, ["de","fast"]:1}, so a line named
    // "us-fast-de" gets weight 3.
    for (const auto& group : delimitedItems(modekey, '&')) {
        std::vector<std::string> fragments = delimitedItems(group, '|');
        bool hasEmpty = false;
        for (const auto& fragment : fragments) hasEmpty = hasEmpty || fragment.empty();
        if (!hasEmpty) ++counted[std::move(fragments)];
    }

    std::vector<RelayExit> exits;
    std::unordered_set<std::string> areasSeen;
    for (const auto& area : lineList.areas()) {
        if (!areasSeen.insert(foldedName(area.name)).second) continue;
        for (const auto& line : area.entries) {
            if (line.value.empty()) continue;
            LineFields fields = fieldsOf(line.value);
            // Called only for its check: a non-decimal protocol throws even though the protocol is
            // not needed here.
            decimalOrThrow(fields.protocol);
            if (decimalOrThrow(fields.kind) == 2) continue;  // relay lines are never exits
            std::uint64_t weight = 0;
            for (const auto& [fragments, count] : counted)
                if (groupMatches(fragments, line.name)) weight += count;
            if (weight > 0) exits.push_back({&line, weight});
        }
    }
    return exits;
}

std::string exitText(const RelayExit& exit) {
    LineFields fields = fieldsOf(exit.line->value);
    return service::DecodeLineAddress(fields.address) + "," + fields.type + "," + fields.protocol;
}

std::optional<ResolvedLine> resolveLine(const service::LineListDocument& lineList,
                                        const std::string& value, platform::Random& random) {
    LineFields fields = fieldsOf(value);
    long protocol = decimalOrThrow(fields.protocol);
    long kind = decimalOrThrow(fields.kind);
    // Without a pattern, even a relay line dials its own address.
    if (kind != 2 || fields.modekey.empty())
        return ResolvedLine{service::DecodeLineAddress(fields.address), fields.type,
                            modeCodeOf(protocol)};

    std::vector<RelayExit> exits = relayExits(lineList, fields.modekey);
    std::uint64_t total = 0;
    for (const auto& exit : exits) total += exit.weight;
    if (total == 0) return std::nullopt;
    std::uint64_t draw = drawBelow(random, total);
    // Falls back to the last exit, although the subtraction below always stops within the list
    // because draw < total.
    const RelayExit* chosen = &exits.back();
    // Walks the cumulative weights. With weights 3 and 1, draw 3 fails the first (3 < 3 is false),
    // leaves 0, and picks the second.
    for (const auto& exit : exits) {
        if (draw < exit.weight) {
            chosen = &exit;
            break;
        }
        draw -= exit.weight;
    }
    // The chosen exit's address, type and protocol replace those of the relay line. If the
    // protocol gives no interval value, the mode code stays empty.
    auto pieces = util::splitFive(exitText(*chosen), ",");
    std::string modeCode;
    if (auto code = settings::intervalValue(pieces[2])) modeCode = modeCodeOf(*code);
    return ResolvedLine{pieces[0], pieces[1], modeCode};
}

}  // namespace norvak::connection
