#pragma once

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QUrl>
#include <memory>
#include <string>

class QTimer;

#include "ui/page_resources.h"

namespace norvak::platform {
class Shell;
}

namespace norvak::ui {

class PageFetcher;
struct UiContext;

// Embedded HTML view for the banner, news, notice and update pages, without a browser
// engine. A page loads in the background and never blocks the window: its size is capped
// while it downloads, it is decoded by its declared character set (HTTP header or meta;
// else the reply code page) and cut to a safe form (util/safe_html) on a worker thread,
// and only the cut page, bounded to what a banner or notice page needs, is laid out. Its
// http(s) images come through the client's HTTP port with the page's size and time limits;
// nothing local (file:, absolute paths, qrc:) is ever read. A click on a link hands the
// http(s) address to the default browser. A page that cannot be loaded leaves the view
// empty. The client reads nothing from the pages.
class HtmlView : public QTextBrowser {
    Q_OBJECT
  public:
    static constexpr int kPageTimeoutMs = 15000;
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;

    explicit HtmlView(QWidget* parent = nullptr);
    ~HtmlView() override;

    // The ports of the run: links go to its shell, images through its HTTP port (on the
    // context's shared loader, else on one of the view's own). Without it the view shows
    // text only and opens no link.
    void attach(UiContext& context);

    // Starts loading the page once the event loop runs (a window shown with its first page
    // appears before the download starts); a load still running is abandoned. Only http(s)
    // addresses.
    void navigate(const std::string& url);
    const std::string& url() const { return url_; }
    bool loading() const;
    // Images of the current page still on their way.
    int pendingImages() const { return pendingImages_; }
    // Shows a page already downloaded (`contentType` as the HTTP header gave it), cut here.
    void showPage(const QByteArray& body, const QString& contentType);

    // Only images fetched for the current page; never anything local.
    QVariant loadResource(int type, const QUrl& name) override;

  signals:
    void pageLoaded(bool ok);
    void imageLoaded(const QUrl& url, bool ok);

  private:
    void startDownload();
    // Decodes and cuts the page on a worker thread, then shows it unless another page was
    // asked for meanwhile.
    void cutAndShow(const QByteArray& body, const QString& contentType);
    void showSafePage(const std::string& html, const std::vector<std::string>& images);
    void fetchImages(const std::vector<std::string>& images);
    void linkClicked(const QUrl& link);

    std::unique_ptr<PageFetcher> fetcher_;  // from the first page on
    std::string url_;
    platform::Shell* shell_ = nullptr;
    PageResources* resources_ = nullptr;
    std::unique_ptr<PageResources> ownResources_;
    PageResources::Token token_;
    QHash<QUrl, QImage> images_;
    int pendingImages_ = 0;
    bool cutting_ = false;  // the current page is being cut
    // Starts the download of the page asked for from the event loop; running while it waits.
    QTimer* start_;
    QUrl startAddress_;
};

}  // namespace norvak::ui
