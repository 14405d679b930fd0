/*
 * A wake-up delay of 0 shows a hint at once, and a fall-asleep delay of 100 ms keeps the next hint
 * instant. applyHintTimings gives each hinted control a 10 s display time.
 */
#include "ui/hint_style.h"

#include <QWidget>

namespace norvak::ui {

int HintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) return 0;
    if (hint == SH_ToolTip_FallAsleepDelay) return 100;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void applyHintTimings(QWidget& window) {
    // Only controls that exist at the call get the duration.
    for (QWidget* child : window.findChildren<QWidget*>())
        if (!child->toolTip().isEmpty()) child->setToolTipDuration(10000);
}

}  // namespace norvak::ui
