#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace norvak::ui {

struct UiContext;

// TForm6 "软件更新": offers to open the download page of a newer client or to go on.
// Download sets UiContext::updateDownloadChosen to "2".
class TForm6 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm6(UiContext& context, QWidget* parent = nullptr);

    void FormShow();
    void sButton1Click();  // Download
    void sButton2Click();  // later

    QLabel* sLabel1;
    QPushButton* sButton1;
    QPushButton* sButton2;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    UiContext& context_;
};

}  // namespace norvak::ui
