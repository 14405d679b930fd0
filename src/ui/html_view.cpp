#include "ui/html_view.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "util/text_codec.h"

namespace norvak::ui {

namespace {
constexpr int kPageTimeoutMs = 15000;
constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
}  // namespace

HtmlView::HtmlView(QWidget* parent)
    : QTextBrowser(parent), network_(new QNetworkAccessManager(this)) {
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void HtmlView::navigate(const std::string& url) {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    url_ = url;
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setTransferTimeout(kPageTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    // A page larger than any banner is abandoned rather than held in memory.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void HtmlView::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_) return;
    reply_.clear();
    if (reply->error() != QNetworkReply::NoError) {
        clear();
        emit pageLoaded(false);
        return;
    }
    QByteArray body = reply->readAll();
    std::string bytes(body.constData(), static_cast<std::size_t>(body.size()));
    std::string text = util::decodeReply(bytes).value_or(bytes);
    setHtml(QString::fromStdString(text));
    emit pageLoaded(true);
}

}  // namespace norvak::ui
