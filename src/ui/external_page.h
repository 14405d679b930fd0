#pragma once

#include <string>

namespace norvak::ui {

struct UiContext;

// Opens `url` in the user's browser; where no browser can be started, a message gives the
// address to open by hand. False in that case.
bool openExternalPage(UiContext& context, const std::string& url);

}  // namespace norvak::ui
