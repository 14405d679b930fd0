#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace norvak::ui {

// The download of a page for the embedded HTML views. Qt Network and the libraries it
// brings (Kerberos, proxy detection) are a module of their own, libnorvak_pages.so, loaded
// when the first page is asked for instead of at every start of the program.
class PageFetcher {
  public:
    struct Page {
        bool ok = false;
        QByteArray body;
        QString contentType;  // as the HTTP header gave it
    };

    virtual ~PageFetcher() = default;
    // Starts downloading `url` (redirects only to addresses as safe), abandoning a
    // download still running. A page larger than `maxBytes`, or not complete within
    // `timeoutMs` in all, fails. `done` runs once, on this thread, unless the download is
    // abandoned first.
    virtual void get(const QUrl& url, qint64 maxBytes, int timeoutMs,
                     std::function<void(Page)> done) = 0;
    virtual void abandon() = 0;
    virtual bool busy() const = 0;
};

// The pages module's fetcher; null when the module cannot be loaded.
std::unique_ptr<PageFetcher> makePageFetcher();

}  // namespace norvak::ui
