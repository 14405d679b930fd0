#pragma once

#include <span>
#include <string>
#include <string_view>

namespace norvak::settings {

// The two windows that a language change relabels.
enum class CaptionWindow { login, main };

// What of the control the caption goes to.
enum class CaptionTarget {
    caption,     // the control's own caption (label, button, check box, group box)
    text,        // the text shown by a drop-down list (`routetype`)
    menuItem,    // an item of the menu named in CaptionRow::menu
    treeColumn,  // the header of column CaptionRow::column of the tree `vt1`
};

// One control that the language change relabels, with its three stored captions.
struct CaptionRow {
    CaptionWindow window;
    std::string_view control;  // the control's name in its window, e.g. "btn_login", "vt1"
    CaptionTarget target;
    int column;                   // tree column index for CaptionTarget::treeColumn, else -1
    std::string_view menu;        // "mm1", "linemenu" or "taskmenu1" for menu items, else empty
    std::string_view designed;    // caption before any language was applied
    std::string_view simplified;  // caption given for Simplified Chinese
    std::string_view english;     // caption given for English
};

// Every row of the language change, login window rows first.
std::span<const CaptionRow> captionRows();
// The rows of one window, in the order the language change applies them.
std::span<const CaptionRow> captionRows(CaptionWindow window);
// The row of a control (and tree column), or nullptr when no language change touches it.
const CaptionRow* findCaptionRow(CaptionWindow window, std::string_view control, int column = -1);

// The caption the language change gives a row: the English caption for 2, the Traditional
// conversion of the Simplified caption for 3 (the login welcome label `Label3` receives the
// converted application title instead), the Simplified caption otherwise. With no language
// applied yet (0) the windows keep their designed captions; callers do not relabel then.
std::string captionFor(const CaptionRow& row, int uiLanguage);

}  // namespace norvak::settings
