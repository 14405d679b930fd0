/*
 * Chooses the hot key backend: X11 key grabs when Qt runs on xcb, the portal when the session bus
 * offers it, else none.
 */
#include "platform/linux/desktop/desktop_hot_keys.h"

#include <QGuiApplication>

#include "platform/linux/desktop/portal_hot_keys.h"
#include "platform/linux/desktop/x11_hot_keys.h"

namespace norvak::platform {

std::unique_ptr<HotKeys> makeDesktopHotKeys() {
    if (QGuiApplication::platformName() == "xcb") {
        auto keys = std::make_unique<X11HotKeys>();
        // An xcb session without Qt's X connection falls through to the portal.
        if (keys->available()) return keys;
    }
    if (PortalHotKeys::offered()) return std::make_unique<PortalHotKeys>();
    return std::make_unique<UnavailableHotKeys>();
}

}  // namespace norvak::platform
