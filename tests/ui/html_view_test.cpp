// The HTML views offscreen against a page server on loopback: character sets, links,
// images through the HTTP port, nothing local ever read, and hostile pages up to the size
// cap shown without freezing the window.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QTimer>
#include <atomic>
#include <thread>

#include "devbackend/server/dev_backend.h"
#include "login_ui_fixture.h"
#include "platform/http_client.h"
#include "ui/html_view.h"
#include "util/text_codec.h"

namespace {

using namespace norvak;
using namespace norvak::test;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Counts the requests of the port the view must use for its images.
class CountingHttp : public platform::HttpClient {
  public:
    explicit CountingHttp(platform::HttpClient& inner) : inner_(inner) {}
    std::optional<std::string> get(const std::string& url,
                                   const platform::HttpOptions& options) override {
        ++gets;
        lastMaxBytes = options.maxBodyBytes;
        return inner_.get(url, options);
    }
    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const platform::HttpOptions& options) override {
        return inner_.postForm(url, body, options);
    }
    std::atomic<int> gets{0};
    std::atomic<std::size_t> lastMaxBytes{0};

  private:
    platform::HttpClient& inner_;
};

std::string pngOf(int side, QColor colour) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct PageServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> bigImageRequests{0};

    PageServer() {
        const std::string gb = util::encodeReply("<p>公告：服务器维护</p>").value();
        server.Get("/utf8.htm", [](const httplib::Request&, httplib::Response& out) {
            out.set_content("<p>公告：服务器维护 ✓</p>", "text/html; charset=utf-8");
        });
        server.Get("/gb.htm", [gb](const httplib::Request&, httplib::Response& out) {
            out.set_content(
                "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                "charset=gb2312\"></head><body>" +
                    gb + "</body></html>",
                "text/html");
        });
        server.Get("/plain.htm", [gb](const httplib::Request&, httplib::Response& out) {
            out.set_content(gb, "text/html");  // undeclared: the reply code page
        });
        server.Get("/images.htm", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(
                "<p>x<img src=\"/small.png\"><img src=\"/big.png\"><img src=\"file:///dev/zero\">"
                "<img src=\"qrc:/qt-project.org/styles/commonstyle/images/up-128.png\">"
                "<a href=\"https://example.org/buy\">buy</a> <a href=\"file:///etc/passwd\">f</a>"
                "</p>",
                "text/html");
        });
        server.Get("/small.png", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(pngOf(8, Qt::red), "image/png");
        });
        server.Get("/big.png", [this](const httplib::Request&, httplib::Response& out) {
            ++bigImageRequests;
            std::string body = pngOf(8, Qt::blue);
            body.resize(ui::HtmlView::kMaxPageBytes + 1024, '\0');  // over the page limit
            out.set_content(body, "image/png");
        });
        // Hostile pages of the page size cap.
        auto hostile = [this](const char* path, std::string unit) {
            std::string page;
            while (page.size() + unit.size() <=
                   static_cast<std::size_t>(ui::HtmlView::kMaxPageBytes))
                page += unit;
            server.Get(path, [page](const httplib::Request&, httplib::Response& out) {
                out.set_content(page, "text/html; charset=utf-8");
            });
        };
        hostile("/nested-cells.htm", "<table><tr><td>");
        hostile("/cell-rows.htm", "<tr><td>cell</td><td>x</td></tr>");
        hostile("/one-word.htm", "a");
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~PageServer() {
        server.stop();
        thread.join();
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

// Processes events until `done` holds; false after `limitMs` (only reached on failure).
bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Loads {
    std::vector<bool> pages;
    std::vector<std::pair<QString, bool>> images;
    explicit Loads(ui::HtmlView& view) {
        QObject::connect(&view, &ui::HtmlView::pageLoaded,
                         [this](bool ok) { pages.push_back(ok); });
        QObject::connect(&view, &ui::HtmlView::imageLoaded,
                         [this](const QUrl& url, bool ok) { images.emplace_back(url.path(), ok); });
    }
};

// The image names the document's layout holds.
QStringList imagesInDocument(QTextDocument& document) {
    QStringList names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

TEST(HtmlView, DeclaredCharsetsAndTheReplyCodePageAreShownRight) {
    PageServer pages;
    UiRig rig;
    for (const char* path : {"/utf8.htm", "/gb.htm", "/plain.htm"}) {
        ui::HtmlView view;
        view.attach(*rig.context);
        Loads loads(view);
        view.navigate(pages.url(path));
        ASSERT_TRUE(waitFor([&] { return !loads.pages.empty(); })) << path;
        EXPECT_TRUE(loads.pages[0]);
        EXPECT_TRUE(view.toPlainText().contains(QString::fromUtf8("公告：服务器维护"))) << path;
    }
}

TEST(HtmlView, ImagesComeThroughTheHttpPortAndNothingLocalIsRead) {
    PageServer pages;
    UiRig rig;
    CountingHttp http(rig.http);
    ui::UiContext context = *rig.context;
    ui::UiContext counted{context.state,
                          context.registry,
                          http,
                          context.dialogs,
                          context.shell,
                          context.secrets,
                          context.endpoints,
                          {},
                          {}};
    ui::HtmlView view;
    view.attach(counted);
    Loads loads(view);
    view.navigate(pages.url("/images.htm"));
    ASSERT_TRUE(waitFor([&] { return loads.images.size() == 2; }));
    // The small one is shown, the one over the size limit dropped; file: and qrc: never
    // reached the port or the disk.
    std::map<QString, bool> outcome;
    for (const auto& [path, ok] : loads.images) outcome[path] = ok;
    EXPECT_TRUE(outcome["/small.png"]);
    EXPECT_FALSE(outcome["/big.png"]);
    EXPECT_EQ(http.gets.load(), 2);
    EXPECT_EQ(http.lastMaxBytes.load(), static_cast<std::size_t>(ui::HtmlView::kMaxPageBytes));
    QStringList shown = imagesInDocument(*view.document());
    EXPECT_EQ(shown.size(), 2) << shown.join(" ").toStdString();
    QVariant small = view.document()->resource(
        QTextDocument::ImageResource, QUrl(QString::fromStdString(pages.url("/small.png"))));
    ASSERT_TRUE(small.canConvert<QImage>());
    EXPECT_EQ(small.value<QImage>().pixelColor(1, 1), QColor(Qt::red));
    // The view itself loads nothing local, whatever it is asked.
    for (const char* local :
         {"file:///dev/zero", "qrc:/qt-project.org/styles/commonstyle/images/up-128.png",
          "/etc/hostname"})
        EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(local)).isValid())
            << local;

    // Links: an http(s) one goes to the default browser, a file: one nowhere.
    emit view.anchorClicked(QUrl("https://example.org/buy"));
    emit view.anchorClicked(QUrl("file:///etc/passwd"));
    EXPECT_EQ(rig.shell.opened, (std::vector<std::string>{"https://example.org/buy"}));
    EXPECT_EQ(view.toHtml().indexOf("file:"), -1);
}

// The deepest tables go in the document the view lays out.
int tableDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, tableDepth(child));
    return deepest + (qobject_cast<QTextTable*>(frame) ? 1 : 0);
}

TEST(HtmlView, HostilePagesShowWithoutFreezingTheWindow) {
    PageServer pages;
    for (const char* path : {"/nested-cells.htm", "/cell-rows.htm", "/one-word.htm"}) {
        SCOPED_TRACE(path);
        ui::HtmlView view;
        view.resize(211, 323);  // the notice window's view
        view.show();
        // The longest the window's thread goes without running a 10 ms timer, from the
        // navigation until the page is shown, laid out to its end and painted.
        QTimer probe;
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QObject::connect(&probe, &QTimer::timeout,
                         [&] { longest = std::max(longest, sinceTick.restart()); });
        bool shown = false;
        QObject::connect(&view, &ui::HtmlView::pageLoaded, [&](bool ok) {
            view.document()->documentLayout()->documentSize();
            view.viewport()->repaint();
            shown = ok;
        });
        sinceTick.start();
        probe.start(10);
        view.navigate(pages.url(path));
        ASSERT_TRUE(waitFor([&] { return shown; }));
        QApplication::processEvents();
        longest = std::max(longest, sinceTick.elapsed());
        // Laying out such a page froze the window for seconds; the view's target (100 ms)
        // is measured by safe_html_bench. A busy machine gets room here.
        EXPECT_LT(longest, 1000);
        EXPECT_LE(tableDepth(view.document()->rootFrame()), 2);
    }
}

TEST(HtmlView, OnlyWebAddressesAreNavigated) {
    UiRig rig;
    ui::HtmlView view;
    view.attach(*rig.context);
    Loads loads(view);
    view.navigate("file:///etc/passwd");
    ASSERT_EQ(loads.pages, std::vector<bool>{false});
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

}  // namespace
