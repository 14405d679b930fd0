#pragma once

#include <QProxyStyle>

namespace norvak::ui {

// The program's hint timings: a hint shows at once, and moving to the next control within
// 100 ms shows its hint at once too.
class HintStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Hides every hint of the window's controls after 10 s.
void applyHintTimings(QWidget& window);

}  // namespace norvak::ui
