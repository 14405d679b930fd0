#pragma once

class QWidget;

namespace norvak::ui {

// Makes every caption of `window` fit its control. Controls are placed by pixel, so a
// label, check box, radio or push button whose text is wider than its designed width
// grows to the right, pushing the controls after it on its row; when the row then runs
// past its parent's edge, the grown captions take a smaller font (down to 8 pixels).
// Captions that fit keep their designed place and font, so the Chinese layout is the
// design's. Run again after each language change: it starts from the designed layout.
void fitCaptions(QWidget& window);

// The width a captioned control needs for its text under its own font (text, check box
// indicator, button margins); 0 for other widgets.
int captionWidthNeeded(const QWidget& control);

}  // namespace norvak::ui
