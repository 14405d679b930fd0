#include "connection/line_resolution.h"

#include "connection/connect_rules.h"
#include "service/descramble.h"
#include "settings/settings_store.h"
#include "util/strings.h"

namespace norvak::connection {

namespace {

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

LineFields fieldsOf(const std::string& value) {
    auto fields = util::splitFive(value, ",");
    auto codes = util::splitFive(fields[3], "|");
    return {fields[0], fields[2], codes[0], codes[1], fields[4]};
}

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
            if (i + 1 == n) items.emplace_back();
            do ++i;
            while (i < n && blank(at(i)));
        }
    }
    return items;
}

std::vector<std::string> relayExits(const service::LineListDocument& lineList,
                                    const std::string& modekey) {
    std::vector<std::vector<std::string>> groups;
    for (const auto& group : delimitedItems(modekey, '&'))
        groups.push_back(delimitedItems(group, '|'));

    std::vector<std::string> exits;
    for (const auto& area : lineList.areas()) {
        for (const auto& line : area.entries) {
            if (line.value.empty()) continue;
            LineFields fields = fieldsOf(line.value);
            decimalOrThrow(fields.protocol);
            if (decimalOrThrow(fields.kind) == 2) continue;  // relay lines are never exits
            for (const auto& fragments : groups) {
                if (!groupMatches(fragments, line.name)) continue;
                exits.push_back(service::DecodeLineAddress(fields.address) + "," + fields.type +
                                "," + fields.protocol);
            }
        }
    }
    return exits;
}

std::optional<ResolvedLine> resolveLine(const service::LineListDocument& lineList,
                                        const std::string& value, platform::Random& random) {
    LineFields fields = fieldsOf(value);
    long protocol = decimalOrThrow(fields.protocol);
    long kind = decimalOrThrow(fields.kind);
    if (kind != 2 || fields.modekey.empty())
        return ResolvedLine{service::DecodeLineAddress(fields.address), fields.type,
                            modeCodeOf(protocol)};

    std::vector<std::string> exits = relayExits(lineList, fields.modekey);
    if (exits.empty()) return std::nullopt;
    const std::string& chosen = exits[random.below(static_cast<std::uint32_t>(exits.size()))];
    auto pieces = util::splitFive(chosen, ",");
    std::string modeCode;
    if (auto code = settings::intervalValue(pieces[2])) modeCode = modeCodeOf(*code);
    return ResolvedLine{pieces[0], pieces[1], modeCode};
}

}  // namespace norvak::connection
