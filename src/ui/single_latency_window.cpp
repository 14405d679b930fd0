/*
 * Builds a top-level window with a reply list above a right-aligned button, and serves the
 * lines::SingleLatencyView calls a probe makes on it: empty the list, add a line, show the window
 * beside the main one. FormShow sets the texts from the shared language value at construction and
 * again on every show, so a language changed while the window was hidden takes effect when it
 * reappears.
 */
#include "ui/single_latency_window.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "lines/lines_texts.h"
#include "settings/languages.h"

namespace norvak::ui {

// The window has no parent widget even when a main window is given: mainWindow_ is only used for
// placement. uiLanguage_ is a reference, so the atomic must outlive the window.
TForm1::TForm1(const std::atomic<int>& uiLanguage, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window), uiLanguage_(uiLanguage), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("Form1"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    resize(320, 220);
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Sets the texts once so they are in place before the first show.
    FormShow();
}

void TForm1::FormShow() {
    // The value is loaded once, so the caption and the button always use the same language.
    const int language = uiLanguage_.load();
    setWindowTitle(QString::fromStdString(
        settings::PickWording(language, lines::texts::kSingleWindowCaption)));
    Button1->setText(
        QString::fromStdString(settings::PickWording(language, lines::texts::kSingleRetryButton)));
}

void TForm1::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::Button1Click() {
    ListBox1->clear();
    // With no probe attached, the click only empties the list.
    if (probe_) probe_->cesuClick();
}

void TForm1::clearReplies() {
    ListBox1->clear();
}

void TForm1::addReply(const std::string& text) {
    ListBox1->addItem(QString::fromStdString(text));
}

void TForm1::showBesideMainWindow() {
    // The window is offset 300 pixels right and 20 down from the main window, e.g. main window at
    // (100, 50) gives (400, 70). Without a main window it keeps its place.
    if (mainWindow_) move(mainWindow_->x() + 300, mainWindow_->y() + 20);
    show();
    raise();
}

}  // namespace norvak::ui
