// The main window's banner and news pages.
#include "ui/main_window_pages.h"

#include "service/endpoints.h"
#include "ui/html_view.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

// Both views take the shared context as soon as they are placed.
void MainWindowPages::buildTopPage(QWidget* client) {
    web1 = place<HtmlView>(client, "web1", 0, 1, 790, 75);
    web1->attach(context_);
}

void MainWindowPages::buildNewsPage(QWidget* client) {
    web2 = place<HtmlView>(client, "web2", 488, 272, 300, 293);
    web2->attach(context_);
}

// Needs both build calls first, since it dereferences web1 and web2; both pages come from the same
// host and differ only in their path.
void MainWindowPages::navigate(const std::string& host) {
    web1->navigate(service::hostUrl(host, service::paths::kMainTopPage));
    web2->navigate(service::hostUrl(host, service::paths::kNewsPage));
}

}  // namespace norvak::ui
