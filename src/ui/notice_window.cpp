#include "ui/notice_window.h"

#include "ui/html_view.h"
#include "ui/ui_context.h"

namespace norvak::ui {

TForm5::TForm5(UiContext& context, QWidget* parent)
    // A tool window of the login window: a close control only (desktops draw no minimise
    // or maximise for it), kept beside the login window and usable while that one is
    // modal.
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      context_(context) {
    setObjectName("TForm5");
    setWindowTitle(QString::fromUtf8("公告栏"));
    setFixedSize(211, 323);
    WebBrowser1 = new HtmlView(this);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setGeometry(0, 0, 211, 323);
    WebBrowser1->attach(context_);
}

void TForm5::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}

void TForm5::FormShow() {
    WebBrowser1->navigate(
        service::hostUrl(context_.endpoints.noticeBannerHost, service::paths::kNoticePage));
}

}  // namespace norvak::ui
