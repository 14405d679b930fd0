#pragma once

#include <memory>

#include "platform/hot_keys.h"

namespace norvak::platform {

// The desktop's global hot key: key grabs on an X11 session, the GlobalShortcuts portal
// on a desktop that offers it (Wayland), otherwise none. Needs the QGuiApplication.
std::unique_ptr<HotKeys> makeDesktopHotKeys();

}  // namespace norvak::platform
