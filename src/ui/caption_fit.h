#pragma once

class QWidget;

namespace norvak::ui {

// Makes every caption of `window` fit its control without changing its font, so a group's
// captions keep one size in every language. Controls are placed by pixel; a caption wider
// than its designed width grows to the right, pushing the controls after it on its row;
// when the row then runs past its parent's edge, check box and radio captions go onto two
// lines (the row grows, the rows below move down, a group that grows moves what stands
// below it and the first page or list there gives up the height), labels close up, and
// the row's widest field gives up width. Fields that share a column stay aligned.
// Captions that fit keep their designed place, so the Chinese layout is the design's. Run
// again after each language change: it starts from the designed layout.
void fitCaptions(QWidget& window);

// The width a captioned control needs for its text under its own font (text, check box
// indicator, button margins; the longer line of a two-line caption); 0 for other widgets.
int captionWidthNeeded(const QWidget& control);

// Whether fitCaptions put the control's caption on two lines.
bool captionWrapped(const QWidget& control);

// `widget` (a page or a list) gives up height when a group above it grows.
void yieldHeightToCaptions(QWidget& widget);

}  // namespace norvak::ui
