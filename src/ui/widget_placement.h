#pragma once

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

}  // namespace norvak::ui
