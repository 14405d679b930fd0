#pragma once

#include <string>

class QWidget;

namespace norvak::ui {

class HtmlView;
struct UiContext;

// The main window's two pages from the service host: the banner web1 across the top and
// the news web2 beside the options. It builds and holds them and loads both once the
// window's one-time initialisation knows the host.
class MainWindowPages {
  public:
    explicit MainWindowPages(UiContext& context) : context_(context) {}

    // Each at its place in the window's layout order.
    void buildTopPage(QWidget* client);   // web1
    void buildNewsPage(QWidget* client);  // web2
    // Loads both pages from `host`.
    void navigate(const std::string& host);

    HtmlView* web1 = nullptr;
    HtmlView* web2 = nullptr;

  private:
    UiContext& context_;
};

}  // namespace norvak::ui
