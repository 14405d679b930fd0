/*
 * Parses INI-style text into ordered areas of name=value entries and finds them by name regardless
 * of case. load trims each line, skips blank lines and ";" comments, opens an area on a bracketed
 * line and appends entries to the latest area. The lookups scan in order and return the first
 * match.
 */
#include "service/line_list.h"

#include "util/strings.h"

namespace norvak::service {

namespace {

std::string_view trimView(std::string_view text) {
    // Every byte up to and including space is trimmed, tabs and carriage returns among them; bytes
    // above 127 are kept.
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

void LineListDocument::load(std::string_view text) {
    areas_.clear();
    LineArea* current = nullptr;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trimView(text.substr(0, end));
        // The last line may lack a newline; a result of npos then consumes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            areas_.push_back(LineArea{std::string(trimView(line.substr(1, line.size() - 2))), {}});
            // current always points at the newest area. Entries are added only to that area's own
            // vector, never to areas_, so the pointer stays valid until the next area is pushed
            // and current is reset.
            current = &areas_.back();
            continue;
        }
        std::size_t equals = line.find('=');
        // Lines before the first area and lines without "=" are dropped. "a=b=c" splits at the
        // first "=" into "a" and "b=c".
        if (current == nullptr || equals == std::string_view::npos) continue;
        current->entries.push_back(LineEntry{std::string(trimView(line.substr(0, equals))),
                                             std::string(trimView(line.substr(equals + 1)))});
    }
}

const LineArea* LineListDocument::findArea(std::string_view name) const {
    for (const LineArea& area : areas_)
        if (util::equalsIgnoringAsciiCase(area.name, name)) return &area;
    return nullptr;
}

const LineEntry* LineListDocument::findEntry(const LineArea& area, std::string_view name) const {
    for (const LineEntry& entry : area.entries)
        if (util::equalsIgnoringAsciiCase(entry.name, name)) return &entry;
    return nullptr;
}

const LineEntry* LineListDocument::findEntry(std::string_view area, std::string_view name) const {
    const LineArea* found = findArea(area);
    return found ? findEntry(*found, name) : nullptr;
}

}  // namespace norvak::service
