#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace norvak::ui {

// A UTF-8 literal as a QString.
inline QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Creates a control of type W named `name` at its designed place on `parent`.
template <typename W>
W* place(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A label whose text is shown as it stands: backend texts are never interpreted.
inline QLabel* placeLabel(QWidget* parent, const char* name, const char* text, int x, int y,
                          int w = 80, int h = 14) {
    auto* l = place<QLabel>(parent, name, x, y, w, h);
    l->setTextFormat(Qt::PlainText);
    l->setText(u(text));
    return l;
}

// A button (push, radio or check box) with its caption.
template <typename B>
B* placeButton(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h) {
    auto* b = place<B>(parent, name, x, y, w, h);
    b->setText(u(text));
    return b;
}

// Text drawn in `colour` through the palette (a style sheet would cost a style of its own).
inline void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

}  // namespace norvak::ui
