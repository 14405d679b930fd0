#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class QNetworkReply;

namespace norvak::ui {

// The download of a page for the embedded HTML views, over Qt Network.
class PageFetcher {
  public:
    struct Page {
        bool ok = false;
        QByteArray body;
        QString contentType;  // as the HTTP header gave it
    };

    PageFetcher();
    ~PageFetcher();
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    // Starts downloading `url` (redirects only to addresses as safe), abandoning a
    // download still running. A page larger than `maxBytes`, or not complete within
    // `timeoutMs` in all, fails. `done` runs once, on this thread, unless the download is
    // abandoned first.
    void get(const QUrl& url, qint64 maxBytes, int timeoutMs, std::function<void(Page)> done);
    void abandon();
    bool busy() const { return !reply_.isNull(); }

  private:
    void finished(QNetworkReply* reply, qint64 maxBytes, const std::function<void(Page)>& done);

    QNetworkAccessManager network_;
    QTimer deadline_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace norvak::ui
