#pragma once

#include <string>
#include <vector>

namespace norvak::lines {

// How an area title of the area bar sb is drawn.
enum class AreaTitleStyle {
    Regular,     // normal text colour, regular weight
    BoldNormal,  // bold, normal text colour
    BoldGreen,   // bold and green: just clicked
};

// What the main window provides to the line list: the area bar sb, the hidden area
// selector AreaTxt2, the line selector IPAddrTxt, the search field linenametxt, the
// focus of the tree vt1, the label linelabel, message boxes and the clipboard.
// Indexes out of range select nothing; -1 means nothing selected.
class LineListView {
  public:
    virtual ~LineListView() = default;

    // AreaTxt2 (never visible).
    virtual void setAreaItems(const std::vector<std::string>& names) = 0;
    virtual void setAreaIndex(int index) = 0;
    virtual int areaIndex() const = 0;

    // The area bar sb: one clickable title per area, in order; every title regular.
    virtual void setAreaTitles(const std::vector<std::string>& names) = 0;
    virtual void setAreaTitleStyle(int title, AreaTitleStyle style) = 0;

    // IPAddrTxt: its text is the selected item's text ("" with none selected).
    virtual void setLineItems(const std::vector<std::string>& names) = 0;
    virtual void setLineIndex(int index) = 0;
    virtual int lineIndex() const = 0;
    virtual void focusLineSelector() = 0;

    // linenametxt.
    virtual std::string searchText() const = 0;
    virtual void setSearchText(const std::string& text) = 0;

    // The focused row of vt1 (-1: none); setting it also makes it the current row.
    virtual int focusedRow() const = 0;
    virtual void setFocusedRow(int row) = 0;

    virtual void setLineLabel(const std::string& text) = 0;
    // Information box with the application title as caption.
    virtual void showInformation(const std::string& text) = 0;
    // Plain message box with the application title as caption.
    virtual void showMessage(const std::string& text) = 0;
    virtual void copyToClipboard(const std::string& text) = 0;
};

}  // namespace norvak::lines
