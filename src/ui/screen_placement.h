#pragma once

#include <QMargins>
#include <QRect>
#include <optional>

class QScreen;
class QWidget;

namespace norvak::ui {

// The part of `screen` windows may cover: its available geometry, without the desktop's
// panels and docks. Null: the primary screen's.
QRect availableArea(const QScreen* screen);
// An area to use instead of every screen's available geometry, for platforms that report
// no panels (the tests' offscreen platform); nullopt goes back to the screens' own.
void overrideAvailableArea(std::optional<QRect> area);

// The frame the window manager puts around `window`: its real margins once the window is
// shown (none on platforms without decorations), a typical title bar and border before.
QMargins windowFrameMargins(const QWidget& window);

// Moves the top-level `window` so that its frame lies inside the available area of the
// screen it is on (its title bar inside when it does not fit): centred, or moved no more
// than needed from where it stands.
void placeInsideScreen(QWidget& window, bool centre = true);

// For a window whose controls are placed by pixel (no layout): when it is taller than the
// available area leaves room for, its controls move into a scroll area that fills it and
// the window takes the height that fits; when the room grows again, it takes its whole
// height back. Then the window is placed inside the area (placeInsideScreen).
void fitInsideScreen(QWidget& window);
// The designed size of such a window: of its scroll area's content once it scrolls.
void setDesignedSize(QWidget& window, const QSize& size);

}  // namespace norvak::ui
