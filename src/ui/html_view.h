#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace norvak::ui {

// Embedded HTML view for the banner, news and notice pages. A page loads in the
// background and never blocks the window; a page that cannot be loaded leaves the view
// empty. The client reads nothing from the pages.
class HtmlView : public QTextBrowser {
    Q_OBJECT
  public:
    explicit HtmlView(QWidget* parent = nullptr);

    // Starts loading the page; a load still running is abandoned.
    void navigate(const std::string& url);
    const std::string& url() const { return url_; }
    bool loading() const { return !reply_.isNull(); }

  signals:
    void pageLoaded(bool ok);

  private:
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    std::string url_;
};

}  // namespace norvak::ui
