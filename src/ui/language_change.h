#pragma once

namespace norvak::ui {

class Tfrmlogin;
class Tfrmmain;
struct UiContext;

// The language change run by a login window for item `item` of its list lang (-1: none
// selected, nothing happens): sets UiLanguage, relabels the running login window and the
// main window, and gives the windows the application title of the language.
void changeLanguage(UiContext& context, Tfrmlogin& runner, Tfrmmain* mainWindow, int item);

}  // namespace norvak::ui
