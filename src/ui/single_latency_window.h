#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <atomic>

#include "lines/single_latency_probe.h"

namespace norvak::ui {

// The single latency test window ("速度测试"): a list of one line per echo and a retry
// button. Created hidden once at start; the main window's single test shows it beside
// itself. The main window's SingleLatencyProbe runs it, attached with setProbe.
class TForm1 : public QWidget, public lines::SingleLatencyView {
  public:
    explicit TForm1(const std::atomic<int>& uiLanguage, QWidget* mainWindow = nullptr);

    void setProbe(lines::SingleLatencyProbe* probe) { probe_ = probe; }

    // Caption and button text in the current language.
    void FormShow();
    // "重新测试": clears the list and runs the test again.
    void Button1Click();

    // lines::SingleLatencyView
    void clearReplies() override;
    void addReply(const std::string& text) override;
    void showBesideMainWindow() override;

    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Esc closes the window

  private:
    const std::atomic<int>& uiLanguage_;
    QWidget* mainWindow_;
    lines::SingleLatencyProbe* probe_ = nullptr;
};

}  // namespace norvak::ui
