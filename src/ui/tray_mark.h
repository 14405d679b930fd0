#pragma once

#include <QColor>
#include <QIcon>

namespace norvak::ui {

// The client's tray mark: an "N" on a disc of `colour` (the connection state's colour once
// the tray shows the state).
QIcon trayMark(const QColor& colour);

}  // namespace norvak::ui
