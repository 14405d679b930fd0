#pragma once

#include <QWidget>

namespace norvak::ui {

class HtmlView;
struct UiContext;

// TForm5 "公告栏": the service's notice page beside the login window.
class TForm5 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm5(UiContext& context, QWidget* parent = nullptr);

    void FormShow();  // loads the notice page

    HtmlView* WebBrowser1;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    UiContext& context_;
};

}  // namespace norvak::ui
