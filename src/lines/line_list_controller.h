#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lines/line_list_view.h"
#include "lines/line_tree_model.h"
#include "service/client_state.h"
#include "settings/languages.h"
#include "settings/settings_store.h"

namespace norvak::lines {

// The line list as the user sees it: builds the area bar and the selectors from the line
// list document, switches areas, searches, fills the tree vt1 and restores the selection
// saved in the machine settings key. Runs on the user-interface thread; area changes are
// refused while the batch latency test runs.
class LineListController {
  public:
    LineListController(service::ClientState& state, settings::SettingsStore& store,
                       LineTreeModel& vt1, LineListView& view,
                       std::function<bool()> speedTestRunning);

    // Area selector, line selector and area bar from the document, with the saved
    // selection. False when the saved selection cannot be read or is not a number: the
    // build stops before the area bar (the caller then falls back to the first area).
    bool BuildAreaList();
    // Tree and line selector for the area selected in AreaTxt2.
    void FillArea();
    // Selects the first area, rebuilds the area bar and fills it: the way out of a failed
    // BuildAreaList.
    void selectFirstArea();

    // Handlers the window hands over to.
    void areaClick(int title);   // a title of the area bar sb
    void linenamesearchClick();  // the search button, and Enter in linenametxt
    void vt1Click();             // click and double click on the tree
    void vt1HeaderClick(int column);
    void N19Click();  // "复制线路名称"

    // Steps of the main window's one-time initialisation: the area list (with its
    // fall-back), the click on the saved area, and the current line label.
    void initialiseView();
    // The rebuild step of the line list refresh: a non-empty text replaces the document,
    // then the areas are rebuilt and the tree refilled; an empty one (no answer) keeps
    // everything and shows the refresh failure. True when the list was replaced.
    bool applyRefreshedLineList(const std::string& text);

    // The close sequence's save: the item indexes of AreaTxt2 and IPAddrTxt into the
    // machine settings key; false (nothing shown) when the key refuses the write.
    bool saveSelection();

    // The text of IPAddrTxt (the selected line name) and of AreaTxt2 (the area).
    std::string lineText() const;
    std::string areaText() const;
    // The line of the connection: connectedLineNode and focusedLineNode are one line, kept
    // here. A search, the connect procedure and the manual line change set it from the
    // focus of vt1; SelectNextLine moves it (next_line.cpp).
    std::optional<LineId> focusedLineNode() const { return lineNode_; }
    std::optional<LineId> connectedLineNode() const { return lineNode_; }
    // connectedLineNode := focusedLineNode := the line that has the focus in vt1.
    void takeFocusedLine();
    // After a line change's disconnect: the line after the connected one in the list's
    // display order (the first after the last, or when none is known) becomes focused and
    // connected, and its name is selected in IPAddrTxt. A list of one line stays as it is.
    void SelectNextLine();
    // _zz: the area title remembered when the bar was last built; _XZ: the one shown
    // as selected.
    std::optional<int> rememberedTitle() const { return zz_; }
    std::optional<int> selectedTitle() const { return xz_; }

  private:
    bool refuseWhileSpeedTest();
    void setAreaItems();
    void rebuildAreaBar();
    void fillTree(const std::string* filter);
    void setLineItemsOfArea(int area);
    void selectLineByName(std::string_view name);
    void focusLine(int row);
    const service::LineArea* selectedArea() const;
    std::string wording(const settings::Wording& text) const;

    service::ClientState& state_;
    settings::SettingsStore& store_;
    LineTreeModel& vt1_;
    LineListView& view_;
    std::function<bool()> speedTestRunning_;

    std::vector<std::string> areaItems_;
    std::vector<std::string> lineItems_;
    std::optional<int> zz_;
    std::optional<int> xz_;
    std::optional<LineId> lineNode_;
};

// A saved index text: nullopt for "" and "-1" (nothing saved), the number otherwise;
// throws std::invalid_argument when the text is not a decimal integer.
std::optional<int> savedIndex(const std::string& text);

}  // namespace norvak::lines
