/*
 * Loads a web page into a QTextBrowser in stages. navigate resets the state and arms a zero-delay
 * timer. startDownload fetches the body through PageFetcher. cutAndShow decodes and cuts it on the
 * thread pool and posts the result back. showSafePage lays it out and requests its images through
 * PageResources. The shared atomic token_ is the cancel flag for one page's work: navigate sets it
 * and installs a fresh one, the destructor sets it, and results for an earlier page are dropped.
 * loadResource serves only the images_ map, which the fetched images fill.
 */
#include "ui/html_view.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include "platform/http_client.h"
#include "platform/shell.h"
#include "ui/page_fetcher.h"
#include "ui/ui_context.h"
#include "util/safe_html.h"
#include "util/text_codec.h"

namespace norvak::ui {

namespace {

// An image wider or taller than this is never decoded.
constexpr int kMaxImageSide = 4096;
// QImageReader's allocation limit, in megabytes.
constexpr int kImageAllocationLimitMb = 16;

// The page as UTF-8: its declared character set, else the reply code page, else the bytes
// with invalid sequences replaced.
std::string decodePage(const std::string& bytes, const std::string& contentType) {
    // A declared character set that fails to decode falls through to the reply code page.
    const std::string declared = util::declaredCharset(contentType, bytes);
    if (!declared.empty())
        if (auto text = util::decodeCharset(bytes, declared)) return *text;
    if (auto text = util::decodeReply(bytes)) return *text;
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

util::SafePage cutPage(const QByteArray& body, const std::string& contentType,
                       const std::string& url) {
    std::string bytes(body.constData(), static_cast<std::size_t>(body.size()));
    // An over-cap body is emptied, not truncated. At 4194305 bytes, one more than the 4 MiB cap,
    // the cut page is empty.
    if (bytes.size() > static_cast<std::size_t>(HtmlView::kMaxPageBytes)) bytes.clear();
    return util::cutToSafeHtml(decodePage(bytes, contentType), url);
}

bool isWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
           !url.host().isEmpty();
}

}  // namespace

HtmlView::HtmlView(QWidget* parent)
    : QTextBrowser(parent),
      token_(std::make_shared<std::atomic<bool>>(false)),
      start_(new QTimer(this)) {
    // The zero-interval single shot starts the download on the event loop's next pass, and
    // loading() counts the armed timer.
    start_->setSingleShot(true);
    start_->setInterval(0);
    connect(start_, &QTimer::timeout, this, &HtmlView::startDownload);
    // With openLinks off, anchorClicked goes only to linkClicked, and the view never navigates by
    // itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // With no search paths, a relative name resolves to no local file.
    setSearchPaths({});
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::linkClicked);
}

HtmlView::~HtmlView() {
    *token_ = true;
}

bool HtmlView::loading() const {
    // Images are not counted here; pendingImages reports them.
    return start_->isActive() || cutting_ || (fetcher_ && fetcher_->busy());
}

void HtmlView::attach(UiContext& context) {
    shell_ = &context.shell;
    if (context.pageResources) {
        resources_ = context.pageResources;
    } else {
        // The own loader is built on context.http only when the context shares none.
        ownResources_ = std::make_unique<PageResources>(context.http);
        resources_ = ownResources_.get();
    }
}

void HtmlView::navigate(const std::string& url) {
    if (fetcher_) fetcher_->abandon();
    *token_ = true;  // images of the previous page are no longer wanted
    // The new page gets its own flag, so setting the old one never cancels the new page's work.
    token_ = std::make_shared<std::atomic<bool>>(false);
    pendingImages_ = 0;
    cutting_ = false;
    url_ = url;
    start_->stop();
    QUrl address(QString::fromStdString(url));
    // A non-web address clears the view and emits pageLoaded(false) at once, without arming the
    // timer.
    if (!isWebAddress(address)) {
        clear();
        emit pageLoaded(false);
        return;
    }
    startAddress_ = address;
    start_->start();
}

void HtmlView::startDownload() {
    // The fetcher is created on the first download and reused after.
    if (!fetcher_) fetcher_ = std::make_unique<PageFetcher>();
    fetcher_->get(startAddress_, kMaxPageBytes, kPageTimeoutMs, [this](PageFetcher::Page page) {
        if (!page.ok) {
            clear();
            emit pageLoaded(false);
            return;
        }
        cutAndShow(page.body, page.contentType);
    });
}

// Decoding and cutting a page of up to kMaxPageBytes takes tens of milliseconds: not on the
// window's thread. The worker sees only its own copies; the view is reached back on the
// window's thread, where it may have gone.
void HtmlView::cutAndShow(const QByteArray& body, const QString& contentType) {
    cutting_ = true;
    // The worker holds only copies; it reaches the view through the QPointer and the token.
    QThreadPool::globalInstance()->start([view = QPointer<HtmlView>(this), token = token_, body,
                                          contentType = contentType.toStdString(),
                                          url = url_]() mutable {
        auto page = std::make_shared<util::SafePage>(cutPage(body, contentType, url));
        // The application object lives on the window's thread, so the lambda runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view = std::move(view), token = std::move(token), page = std::move(page)] {
                if (!view || *token) return;  // gone, or another page was asked for
                view->cutting_ = false;
                view->showSafePage(page->html, page->images);
                emit view->pageLoaded(true);
            },
            Qt::QueuedConnection);
    });
}

void HtmlView::showPage(const QByteArray& body, const QString& contentType) {
    // The cut runs synchronously on the calling thread, with no token check.
    const util::SafePage page = cutPage(body, contentType.toStdString(), url_);
    showSafePage(page.html, page.images);
}

void HtmlView::showSafePage(const std::string& html, const std::vector<std::string>& images) {
    // The map is cleared before setHtml, so laying out the new page finds no image of the old one.
    images_.clear();
    setHtml(QString::fromStdString(html));
    fetchImages(images);
}

void HtmlView::fetchImages(const std::vector<std::string>& images) {
    // Without resources no image is requested, and the page shows its text only.
    if (!resources_) return;
    for (const std::string& address : images) {
        QUrl url(QString::fromStdString(address));
        if (!isWebAddress(url)) continue;
        // The count rises before the request; the callback lowers it on success and failure alike.
        ++pendingImages_;
        resources_->fetch(address, std::chrono::milliseconds(kPageTimeoutMs), kMaxPageBytes, token_,
                          this, [this, url](std::optional<std::string> body) {
                              --pendingImages_;
                              QImage image;
                              if (body) {
                                  QByteArray bytes(body->data(),
                                                   static_cast<qsizetype>(body->size()));
                                  QBuffer buffer(&bytes);
                                  QImageReader reader(&buffer);
                                  reader.setAllocationLimit(kImageAllocationLimitMb);
                                  // Size comes from the header alone. An invalid or oversize image
                                  // is never decoded, and image stays null.
                                  QSize size = reader.size();
                                  if (size.isValid() && size.width() <= kMaxImageSide &&
                                      size.height() <= kMaxImageSide)
                                      image = reader.read();
                              }
                              if (!image.isNull()) {
                                  images_.insert(url, image);
                                  document()->addResource(QTextDocument::ImageResource, url, image);
                                  // Lay the page out again with the image in place.
                                  document()->markContentsDirty(0, document()->characterCount());
                              }
                              // The signal is emitted for a failed image too, with ok false.
                              emit imageLoaded(url, !image.isNull());
                          });
    }
}

QVariant HtmlView::loadResource(int type, const QUrl& name) {
    // Only what came over http(s) through the HTTP port; never the base class, which would
    // read local files and resources.
    if (type == QTextDocument::ImageResource) {
        // Any other type, or a name not in the map, yields an empty QVariant.
        auto it = images_.find(name);
        if (it != images_.end()) return *it;
    }
    return {};
}

void HtmlView::linkClicked(const QUrl& link) {
    // Links with other schemes are ignored, as are all links before attach.
    if (shell_ && isWebAddress(link)) shell_->openUrl(link.toString().toStdString());
}

}  // namespace norvak::ui
