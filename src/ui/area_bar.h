#pragma once

#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace norvak::ui {

// The area bar sb: a vertical bar of clickable titles (30 pixels high), one per area of
// the line list, each with its own style (regular, bold, bold green). A click reports the
// title's index; the bar itself selects nothing.
class AreaBar : public QScrollArea {
  public:
    static constexpr int kTitleHeight = 30;
    enum class Style { Regular, Bold, BoldGreen };

    explicit AreaBar(QWidget* parent = nullptr);

    void clearTitles();
    void addTitle(const QString& text);
    void setTitleStyle(int title, Style style);
    void setClickHandler(std::function<void(int title)> handler) { click_ = std::move(handler); }

    int titleCount() const { return static_cast<int>(titles_.size()); }
    QPushButton* title(int index) const;
    Style titleStyle(int index) const;

  private:
    QWidget* content_;
    QVBoxLayout* layout_;
    std::vector<QPushButton*> titles_;
    std::vector<Style> styles_;
    std::function<void(int)> click_;
};

}  // namespace norvak::ui
