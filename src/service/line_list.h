#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvak::service {

struct LineEntry {
    std::string name;   // the line name shown to the user
    std::string value;  // scrambled address and line facts; empty for a name-only entry
};

struct LineArea {
    std::string name;
    std::vector<LineEntry> entries;  // in document order, duplicates kept
};

// The backend's line list: INI-style sections (areas) of name=value entries (lines).
// Order is kept as sent; lookups ignore letter case and find the first of duplicates.
class LineListDocument {
  public:
    LineListDocument() = default;
    explicit LineListDocument(std::string_view text) { load(text); }

    // Replaces the whole document by the one in `text`.
    void load(std::string_view text);

    const std::vector<LineArea>& areas() const { return areas_; }
    bool empty() const { return areas_.empty(); }

    const LineArea* findArea(std::string_view name) const;
    const LineEntry* findEntry(std::string_view area, std::string_view name) const;
    const LineEntry* findEntry(const LineArea& area, std::string_view name) const;

  private:
    std::vector<LineArea> areas_;
};

}  // namespace norvak::service
