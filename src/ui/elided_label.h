#pragma once

class QLabel;

namespace norvak::ui {

// Makes `label` draw a text too long for it cut short with "…" (its alignment kept),
// showing the whole text as its tooltip; text() stays the whole text. Status lines use it,
// so a long status never runs into the next label. Such a label is left alone by
// fitCaptions.
void elideWhenTooLong(QLabel& label);

// True for a label that elideWhenTooLong set up.
bool elidesText(const QLabel& label);

}  // namespace norvak::ui
