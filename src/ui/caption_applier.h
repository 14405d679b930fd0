#pragma once

#include <QWidget>

#include "settings/captions.h"

namespace norvak::ui {

// Gives every control of the caption table that `window` holds (found by object name)
// its caption for `uiLanguage`; a control the window lacks is skipped.
void applyCaptions(QWidget& window, settings::CaptionWindow which, int uiLanguage);

// The caption a control shows now (label, button, group box, menu, action, tree column,
// drop-down text); empty when the control does not exist. For tests and screenshots.
QString captionOf(const QWidget& window, const QString& control, int column = -1);

}  // namespace norvak::ui
