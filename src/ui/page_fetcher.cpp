/*
 * Downloads one page at a time over Qt Network and hands the result to a callback. get() replaces
 * any running download, and a total-deadline timer, the transfer time-out and a size check on
 * progress can each end it early. An aborted reply still emits finished, so every failure path
 * ends in finished() with ok false. abandon() disconnects the reply first, so an abandoned
 * download never reaches `done`.
 */
#include "ui/page_fetcher.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace norvak::ui {

PageFetcher::PageFetcher() {
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    deadline_.setSingleShot(true);
    // The time-out of a page is a total deadline: a server that drips bytes ends too.
    QObject::connect(&deadline_, &QTimer::timeout, [this] {
        // Aborting makes the reply emit finished with an error, so the caller gets a failed page
        // rather than no answer.
        if (reply_) reply_->abort();
    });
}

PageFetcher::~PageFetcher() {
    // Drops the running reply's connections, so no callback can run into a destroyed fetcher.
    abandon();
}

void PageFetcher::get(const QUrl& url, qint64 maxBytes, int timeoutMs,
                      std::function<void(Page)> done) {
    abandon();
    QNetworkRequest request{url};
    request.setTransferTimeout(timeoutMs);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    // A read buffer size of zero means unlimited in Qt, so the whole body is kept until finished()
    // reads it.
    reply->setReadBufferSize(0);
    // A page larger than any banner is abandoned while it downloads.
    QObject::connect(reply, &QNetworkReply::downloadProgress,
                     [reply, maxBytes](qint64 received, qint64 total) {
                         // `total` is the announced length (-1 when unknown), so an oversized page
                         // can end before its first byte.
                         if (received > maxBytes || total > maxBytes) reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished,
                     [this, reply, maxBytes, done] { finished(reply, maxBytes, done); });
    deadline_.start(timeoutMs);
}

void PageFetcher::abandon() {
    deadline_.stop();
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    reply_.clear();
    // Disconnecting before abort() stops the finished signal that the abort emits from reaching
    // finished() and `done`.
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
}

void PageFetcher::finished(QNetworkReply* reply, qint64 maxBytes,
                           const std::function<void(Page)>& done) {
    // Freed first, so a reply that is no longer current is also released.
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

}  // namespace norvak::ui
