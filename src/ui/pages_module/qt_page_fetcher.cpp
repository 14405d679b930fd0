// The pages module: PageFetcher on Qt Network. Built as libnorvak_pages.so and loaded by
// the program with the first page, so that Qt Network is not loaded at its start.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "ui/page_fetcher.h"

namespace {

using norvak::ui::PageFetcher;

class QtPageFetcher : public PageFetcher {
  public:
    QtPageFetcher() {
        network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        deadline_.setSingleShot(true);
        // The time-out of a page is a total deadline: a server that drips bytes ends too.
        QObject::connect(&deadline_, &QTimer::timeout, [this] {
            if (reply_) reply_->abort();
        });
    }
    ~QtPageFetcher() override { abandon(); }

    void get(const QUrl& url, qint64 maxBytes, int timeoutMs,
             std::function<void(Page)> done) override {
        abandon();
        QNetworkRequest request{url};
        request.setTransferTimeout(timeoutMs);
        request.setMaximumRedirectsAllowed(5);
        QNetworkReply* reply = network_.get(request);
        reply_ = reply;
        reply->setReadBufferSize(0);
        // A page larger than any banner is abandoned while it downloads.
        QObject::connect(reply, &QNetworkReply::downloadProgress,
                         [reply, maxBytes](qint64 received, qint64 total) {
                             if (received > maxBytes || total > maxBytes) reply->abort();
                         });
        QObject::connect(reply, &QNetworkReply::finished,
                         [this, reply, maxBytes, done] { finished(reply, maxBytes, done); });
        deadline_.start(timeoutMs);
    }

    void abandon() override {
        deadline_.stop();
        if (!reply_) return;
        QNetworkReply* reply = reply_;
        reply_.clear();
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }

    bool busy() const override { return !reply_.isNull(); }

  private:
    void finished(QNetworkReply* reply, qint64 maxBytes, const std::function<void(Page)>& done) {
        reply->deleteLater();
        if (reply != reply_) return;
        reply_.clear();
        deadline_.stop();
        Page page;
        page.ok = reply->error() == QNetworkReply::NoError;
        if (page.ok) {
            page.body = reply->read(maxBytes + 1);
            page.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        }
        done(std::move(page));
    }

    QNetworkAccessManager network_;
    QTimer deadline_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PageFetcher* norvak_make_page_fetcher() {
    return new QtPageFetcher;
}
