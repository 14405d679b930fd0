/*
 * Lets a label show a shortened text. elideWhenTooLong marks the label with a property, forces
 * plain text and installs a paint filter owned by the label; elidesText reads the mark.
 */
#include "ui/elided_label.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace norvak::ui {

namespace {

constexpr const char* kElides = "norvakElides";

// Paints the label's text itself when it does not fit; otherwise QLabel paints.
class ElidingPainter : public QObject {
  public:
    explicit ElidingPainter(QLabel& label) : QObject(&label), label_(label) {}

    // On each paint the whole text is measured against the contents rect minus the margin on both
    // sides. When it fits, the tooltip is cleared and QLabel paints as usual. Otherwise the
    // tooltip holds the full text and the right-elided text is drawn in the label's alignment,
    // consuming the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &label_ || event->type() != QEvent::Paint) return false;
        const QRect area = label_.contentsRect().adjusted(label_.margin(), 0, -label_.margin(), 0);
        const QFontMetrics metrics(label_.font());
        const QString text = label_.text();
        const bool fits = metrics.horizontalAdvance(text) <= area.width();
        const QString tip = fits ? QString() : text;
        if (label_.toolTip() != tip) label_.setToolTip(tip);
        if (fits) return false;
        QPainter painter(&label_);
        label_.style()->drawItemText(
            &painter, area, QStyle::visualAlignment(label_.layoutDirection(), label_.alignment()),
            label_.palette(), label_.isEnabled(),
            metrics.elidedText(text, Qt::ElideRight, area.width()), label_.foregroundRole());
        return true;
    }

  private:
    QLabel& label_;
};

}  // namespace

void elideWhenTooLong(QLabel& label) {
    // A repeated call returns here, so only one painter is installed.
    if (elidesText(label)) return;
    label.setProperty(kElides, true);
    // Plain text, because the width is measured on the raw text and rich-text markup would be
    // counted as characters.
    label.setTextFormat(Qt::PlainText);
    label.installEventFilter(new ElidingPainter(label));
}

bool elidesText(const QLabel& label) {
    return label.property(kElides).toBool();
}

}  // namespace norvak::ui
