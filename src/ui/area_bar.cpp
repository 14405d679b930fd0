#include "ui/area_bar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace norvak::ui {

AreaBar::AreaBar(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    layout_->addStretch(1);
    setWidget(content_);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
}

void AreaBar::clearTitles() {
    for (QPushButton* title : titles_) delete title;
    titles_.clear();
    styles_.clear();
}

void AreaBar::addTitle(const QString& text) {
    auto* title = new QPushButton(text, content_);
    title->setObjectName(QStringLiteral("sbTitle%1").arg(titles_.size()));
    title->setFixedHeight(kTitleHeight);
    title->setFocusPolicy(Qt::NoFocus);
    const int index = static_cast<int>(titles_.size());
    connect(title, &QPushButton::clicked, this, [this, index] {
        if (click_) click_(index);
    });
    layout_->insertWidget(index, title);
    titles_.push_back(title);
    styles_.push_back(Style::Regular);
}

QPushButton* AreaBar::title(int index) const {
    return index >= 0 && index < titleCount() ? titles_[static_cast<std::size_t>(index)] : nullptr;
}

AreaBar::Style AreaBar::titleStyle(int index) const {
    return index >= 0 && index < titleCount() ? styles_[static_cast<std::size_t>(index)]
                                              : Style::Regular;
}

void AreaBar::setTitleStyle(int index, Style style) {
    QPushButton* button = title(index);
    if (!button) return;
    styles_[static_cast<std::size_t>(index)] = style;
    QFont font = button->font();
    font.setBold(style != Style::Regular);
    button->setFont(font);
    QPalette palette = this->palette();
    if (style == Style::BoldGreen) palette.setColor(QPalette::ButtonText, QColor(0, 128, 0));
    button->setPalette(palette);
}

}  // namespace norvak::ui
