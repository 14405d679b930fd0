/*
 * Sets and reads the captions of a window's controls by object name. applyCaptions walks the
 * caption rows for one window, finds each control with a recursive findChild, and passes it to
 * setCaption with the caption picked for the language. setCaption chooses the setter by the
 * control's type, and captionOf reads back the same kinds of control in the same order.
 */
#include "ui/caption_applier.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTreeView>

namespace norvak::ui {

namespace {

// Tree-column rows set the header of `row.column` on the tree's model; a tree without a model is
// left as is. Other rows use the first type that matches, and any other type is ignored. A combo
// box gets only its current item's text replaced, and nothing changes when it has no current item
// (index -1).
void setCaption(QObject* control, const settings::CaptionRow& row, const QString& caption) {
    if (row.target == settings::CaptionTarget::treeColumn) {
        if (auto* tree = qobject_cast<QTreeView*>(control); tree && tree->model())
            tree->model()->setHeaderData(row.column, Qt::Horizontal, caption);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(caption);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->currentIndex() >= 0) combo->setItemText(combo->currentIndex(), caption);
    } else if (auto* menu = qobject_cast<QMenu*>(control)) {
        menu->setTitle(caption);
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(caption);
    }
}

}  // namespace

void applyCaptions(QWidget& window, settings::CaptionWindow which, int uiLanguage) {
    for (const auto& row : settings::captionRows(which)) {
        // Built from data() and size(), so the name does not need a terminating null.
        QString name = QString::fromUtf8(row.control.data(), static_cast<int>(row.control.size()));
        QObject* control = window.findChild<QObject*>(name);
        if (!control) continue;
        setCaption(control, row, QString::fromStdString(settings::captionFor(row, uiLanguage)));
    }
}

// A column of 0 or more reads a tree header. Otherwise the type checks follow setCaption's order.
// A missing or unmatched control gives an empty string.
QString captionOf(const QWidget& window, const QString& control, int column) {
    QObject* object = window.findChild<QObject*>(control);
    if (column >= 0) {
        auto* tree = qobject_cast<QTreeView*>(object);
        return tree && tree->model() ? tree->model()->headerData(column, Qt::Horizontal).toString()
                                     : QString();
    }
    if (auto* label = qobject_cast<QLabel*>(object)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(object)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(object)) return group->title();
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo->currentText();
    if (auto* menu = qobject_cast<QMenu*>(object)) return menu->title();
    if (auto* action = qobject_cast<QAction*>(object)) return action->text();
    return {};
}

}  // namespace norvak::ui
