#pragma once

namespace norvak::platform {
class BrowserData;
class Dialogs;
}  // namespace norvak::platform

namespace norvak::netconfig {

// The cleaning before a connection or a line change: ClearCookieFiles, then ClearUrlCache.
// A browser running with a cleaned profile keeps its cookies and is left running; the user
// is told once per cleaning, in a tray balloon in the interface's language, which browsers
// kept them and that closing them lets the next cleaning clear them. False when either
// operation failed: the caller stops there.
bool cleanBrowserData(platform::BrowserData& data, platform::Dialogs& dialogs, int uiLanguage);

}  // namespace norvak::netconfig
