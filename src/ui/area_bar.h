#pragma once

#include <QListView>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace norvak::ui {

class AreaTitleModel;

// The area bar sb: a vertical bar of clickable titles (30 pixels high), one per area of
// the line list, each with its own style (regular, bold, bold green). A view over a model
// of the titles, so 100,000 areas cost a list of texts, not 100,000 widgets; only the
// titles in sight are drawn. A click, or Enter or Space on the focused title, reports the
// title's index; the bar itself selects nothing. Disabled, it reports nothing.
class AreaBar : public QListView {
  public:
    static constexpr int kTitleHeight = 30;
    static constexpr int kTitleGap = 1;
    enum class Style { Regular, Bold, BoldGreen };

    explicit AreaBar(QWidget* parent = nullptr);

    void clearTitles();
    // Replaces every title in one step.
    void setTitles(const std::vector<std::string>& texts);
    void addTitle(const QString& text);
    void setTitleStyle(int title, Style style);
    void setClickHandler(std::function<void(int title)> handler) { click_ = std::move(handler); }

    int titleCount() const;
    QString titleText(int index) const;
    Style titleStyle(int index) const;
    // Where the title is drawn, in the coordinates of the viewport (scrolled into view).
    QRect titleRect(int index);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void report(const QModelIndex& index);

    AreaTitleModel* titles_;
    std::function<void(int)> click_;
};

}  // namespace norvak::ui
