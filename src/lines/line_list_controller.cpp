/*
 * Keeps the area bar, the hidden area selector, the line selector and the tree vt1 in step with
 * the line list document in ClientState. areaItems_ and lineItems_ mirror what the selectors hold,
 * so the view's indexes can be turned back into names. zz_ and xz_ remember bar titles between
 * calls. The saved selection from SettingsStore is read as index texts, parsed by savedIndex and
 * clamped by indexOrNone. Its parse failures surface as std::invalid_argument, which the callers
 * catch.
 */
#include "lines/line_list_controller.h"

#include <stdexcept>

#include "lines/lines_texts.h"
#include "settings/languages.h"

namespace norvak::lines {
namespace {

// A missing index counts as 0, and anything out of range becomes -1 (nothing selected). For
// example, nullopt with 2 items gives 0, nullopt with 0 items gives -1, and 5 with 3 items gives
// -1.
int indexOrNone(std::optional<int> index, std::size_t count) {
    const int wanted = index.value_or(0);
    return wanted >= 0 && static_cast<std::size_t>(wanted) < count ? wanted : -1;
}

}  // namespace

std::optional<int> savedIndex(const std::string& text) {
    if (text.empty() || text == "-1") return std::nullopt;
    const std::optional<std::int64_t> value = parseInteger(text);
    // Non-digits and values beyond 32 bits end up here. "-2" is still returned as -2, and
    // indexOrNone later maps it to -1.
    if (!value) throw std::invalid_argument("not a number: " + text);
    return static_cast<int>(*value);
}

LineListController::LineListController(service::ClientState& state, settings::SettingsStore& store,
                                       LineTreeModel& vt1, LineListView& view,
                                       std::function<bool()> speedTestRunning)
    : state_(state),
      store_(store),
      vt1_(vt1),
      view_(view),
      speedTestRunning_(std::move(speedTestRunning)) {}

std::string LineListController::wording(const settings::Wording& text) const {
    return settings::PickWording(state_.UiLanguage.load(), text);
}

bool LineListController::refuseWhileSpeedTest() {
    // Without a callback nothing is ever refused.
    if (!speedTestRunning_ || !speedTestRunning_()) return false;
    view_.showInformation(wording(texts::kCloseSpeedTestFirst));
    return true;
}

// Returns null when nothing is selected or the index is past the document's areas, so every caller
// must check.
const service::LineArea* LineListController::selectedArea() const {
    const int index = view_.areaIndex();
    const auto& areas = state_.lineList.areas();
    if (index < 0 || static_cast<std::size_t>(index) >= areas.size()) return nullptr;
    return &areas[static_cast<std::size_t>(index)];
}

void LineListController::setAreaItems() {
    areaItems_.clear();
    for (const service::LineArea& area : state_.lineList.areas()) areaItems_.push_back(area.name);
    view_.setAreaItems(areaItems_);
}

void LineListController::setLineItemsOfArea(int area) {
    lineItems_.clear();
    const auto& areas = state_.lineList.areas();
    if (area >= 0 && static_cast<std::size_t>(area) < areas.size()) {
        for (const service::LineEntry& entry : areas[static_cast<std::size_t>(area)].entries) {
            lineItems_.push_back(entry.name);
        }
    }
    view_.setLineItems(lineItems_);
}

// Both titles are cleared first, so with no valid selection they stay empty and initialiseView
// skips its areaClick.
void LineListController::rebuildAreaBar() {
    zz_.reset();
    xz_.reset();
    view_.setAreaTitles(areaItems_);
    const int selected = view_.areaIndex();
    if (selected < 0 || static_cast<std::size_t>(selected) >= areaItems_.size()) return;
    // The first title of the selected area's name (an earlier duplicate name wins).
    const std::string& selectedName = areaItems_[static_cast<std::size_t>(selected)];
    // With duplicate names, the lowest title wins. For example, if the selected area 3 has the
    // same name as area 1, zz_ becomes 1.
    for (std::size_t title = 0; title < areaItems_.size(); ++title) {
        if (areaItems_[title] == selectedName) {
            zz_ = static_cast<int>(title);
            xz_ = zz_;
            return;
        }
    }
}

bool LineListController::BuildAreaList() {
    setAreaItems();
    std::optional<settings::SavedSelection> saved = store_.readSavedSelection();
    if (!saved) return false;
    try {
        // The order matters: the area index must be set before its line items are loaded, and the
        // line index is clamped against those new items. A throw from the line text leaves the
        // area already changed and skips the area bar.
        view_.setAreaIndex(indexOrNone(savedIndex(saved->area), areaItems_.size()));
        setLineItemsOfArea(view_.areaIndex());
        view_.setLineIndex(indexOrNone(savedIndex(saved->line), lineItems_.size()));
    } catch (const std::invalid_argument&) {
        return false;
    }
    rebuildAreaBar();
    return true;
}

void LineListController::selectFirstArea() {
    // -1 when there are no areas, so FillArea then sees no selected area and empties the tree.
    view_.setAreaIndex(areaItems_.empty() ? -1 : 0);
    rebuildAreaBar();
    FillArea();
}

void LineListController::fillTree(const std::string* filter) {
    if (xz_) view_.setAreaTitleStyle(*xz_, AreaTitleStyle::BoldNormal);
    const service::LineArea* area = selectedArea();
    // The size passed is the area's full entry count, before any entries are skipped.
    vt1_.beginFill(area ? area->entries.size() : 0);
    if (area) {
        for (const service::LineEntry& entry : area->entries) {
            if (entry.value.empty()) continue;
            // A null or empty filter keeps every entry. Otherwise the name must contain the filter
            // as a byte-exact substring.
            if (filter && !filter->empty() && entry.name.find(*filter) == std::string::npos) {
                continue;
            }
            vt1_.appendLine(service::ParseLineValue(entry.name, entry.value));
        }
    }
    vt1_.endFill();
    // The line selector always lists every entry of the area, not only the ones the filter kept.
    if (area && !area->entries.empty()) {
        setLineItemsOfArea(view_.areaIndex());
        view_.setLineIndex(0);
    } else {
        lineItems_.clear();
        view_.setLineItems(lineItems_);
    }
}

void LineListController::FillArea() {
    if (refuseWhileSpeedTest()) return;
    fillTree(nullptr);
    const service::LineArea* area = selectedArea();
    // The search field is cleared only when the area has entries.
    if (area && !area->entries.empty()) view_.setSearchText("");
}

void LineListController::areaClick(int title) {
    if (refuseWhileSpeedTest()) return;
    if (title < 0 || static_cast<std::size_t>(title) >= areaItems_.size()) return;
    // The previous title is restyled before xz_ moves to the clicked one.
    if (xz_) view_.setAreaTitleStyle(*xz_, AreaTitleStyle::Regular);
    vt1_.clear();
    view_.setAreaIndex(title);
    view_.setAreaTitleStyle(title, AreaTitleStyle::BoldGreen);
    xz_ = title;
    // Also for an area without entries, so its line selector is empty as well.
    FillArea();
    const service::LineArea* area = selectedArea();
    if (!area || area->entries.empty()) return;
    std::optional<settings::SavedSelection> saved = store_.readSavedSelection();
    if (!saved) return;
    try {
        std::optional<int> savedArea = savedIndex(saved->area);
        std::optional<int> savedLine = savedIndex(saved->line);
        // The saved line is restored only when it was saved for this same area. Otherwise,
        // including when no line was saved, the first line is selected. A parse error keeps the
        // selection that FillArea made.
        if (savedArea == title && savedLine) {
            view_.setLineIndex(indexOrNone(savedLine, lineItems_.size()));
        } else {
            view_.setLineIndex(0);
        }
    } catch (const std::invalid_argument&) {
    }
}

void LineListController::linenamesearchClick() {
    if (refuseWhileSpeedTest()) return;
    // The area index is remembered before setAreaItems rebuilds the selector, then put back.
    state_.searchAreaIndex = view_.areaIndex();
    setAreaItems();
    view_.setAreaIndex(state_.searchAreaIndex);
    setLineItemsOfArea(view_.areaIndex());
    rebuildAreaBar();
    const std::string filter = view_.searchText();
    // A named local keeps the filter alive while fillTree holds its address.
    fillTree(&filter);
    if (vt1_.lineCount() == 0) return;
    focusLine(0);
}

void LineListController::selectLineByName(std::string_view name) {
    // The first item of that name wins; with no match the selection is cleared.
    for (std::size_t i = 0; i < lineItems_.size(); ++i) {
        if (lineItems_[i] == name) {
            view_.setLineIndex(static_cast<int>(i));
            return;
        }
    }
    view_.setLineIndex(-1);
}

void LineListController::vt1Click() {
    const int row = view_.focusedRow();
    // An invalid or unnamed row selects the first item and leaves the label unchanged.
    if (row < 0 || row >= vt1_.lineCount() || vt1_.line(row).name().empty()) {
        view_.setLineIndex(0);
        return;
    }
    selectLineByName(vt1_.line(row).name());
    view_.setLineLabel(wording(texts::kCurrentLinePrefix) + lineText());
}

void LineListController::vt1HeaderClick(int column) {
    vt1_.headerClick(column);
}

void LineListController::N19Click() {
    view_.copyToClipboard(lineText());
}

void LineListController::initialiseView() {
    // Each step is guarded by itself: a failure skips to the next one.
    auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception&) {
        }
    };
    guarded([&] {
        if (!BuildAreaList()) selectFirstArea();
    });
    guarded([&] {
        // zz_ is set only when rebuildAreaBar found a valid selected area.
        if (zz_) areaClick(*zz_);
    });
    guarded([&] { view_.setLineLabel(wording(texts::kCurrentLinePrefix) + lineText()); });
}

bool LineListController::applyRefreshedLineList(const std::string& text) {
    if (text.empty()) {
        view_.showMessage(wording(texts::kRefreshFailed));
        return false;
    }
    state_.lineList.load(text);
    // A false result already rebuilt the area items, and selectFirstArea then fills the tree
    // itself.
    if (BuildAreaList()) {
        FillArea();
    } else {
        selectFirstArea();
    }
    return true;
}

bool LineListController::saveSelection() {
    return store_.writeSavedSelection(view_.areaIndex(), view_.lineIndex());
}

std::string LineListController::lineText() const {
    const int index = view_.lineIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= lineItems_.size()) return {};
    return lineItems_[static_cast<std::size_t>(index)];
}

std::string LineListController::areaText() const {
    const int index = view_.areaIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= areaItems_.size()) return {};
    return areaItems_[static_cast<std::size_t>(index)];
}

}  // namespace norvak::lines
