#pragma once

namespace norvak::ui {

// Qt's own texts (standard buttons of message boxes, context menus of edit fields) in the
// interface language: Simplified Chinese for 0 and 1, Traditional for 3, Qt's English for
// 2. Reads qtbase_zh_CN / qtbase_zh_TW from Qt's translations folder; without them Qt's
// English stays. False when the language wants a file that could not be loaded.
bool applyQtTranslations(int uiLanguage);

}  // namespace norvak::ui
