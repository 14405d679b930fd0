#include "ui/exchange_runner.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <mutex>
#include <thread>

#include "platform/http_client.h"

namespace norvak::ui {

namespace {

// Shared by a wait and its worker thread; outlives whichever ends first.
struct PendingCall {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr failure;
    QEventLoop* loop = nullptr;  // null once the waiting side has left
};

void setBusyCursor(bool busy) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

class ResponsiveHttpClient : public platform::HttpClient {
  public:
    ResponsiveHttpClient(std::shared_ptr<platform::HttpClient> inner, ExchangeRunner& runner)
        : inner_(std::move(inner)), runner_(runner) {}

    std::optional<std::string> get(const std::string& url,
                                   const platform::HttpOptions& options) override {
        return runner_
            .run<std::optional<std::string>>(
                [inner = inner_, url, options] { return inner->get(url, options); })
            .value_or(std::nullopt);
    }

    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const platform::HttpOptions& options) override {
        return runner_
            .run<std::optional<std::string>>([inner = inner_, url, body, options] {
                return inner->postForm(url, body, options);
            })
            .value_or(std::nullopt);
    }

  private:
    std::shared_ptr<platform::HttpClient> inner_;  // shared with requests still running
    ExchangeRunner& runner_;
};

}  // namespace

ExchangeRunner::ExchangeRunner(QObject* parent) : QObject(parent) {}

ExchangeRunner::~ExchangeRunner() {
    abandonWaits();
}

void ExchangeRunner::abandonWaits() {
    for (QEventLoop* loop : loops_) loop->quit();
}

bool ExchangeRunner::waitFor(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != thread()) {
        work();
        return true;
    }

    auto pending = std::make_shared<PendingCall>();
    QEventLoop loop;
    pending->loop = &loop;
    // Detached: a wait that is abandoned (the program ends) does not wait for a request
    // that hangs; the thread owns everything it touches.
    std::thread([pending, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(pending->mutex);
        pending->done = true;
        pending->failure = failure;
        if (pending->loop)
            QMetaObject::invokeMethod(pending->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();

    QMetaObject::Connection quitting =
        connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loops_.push_back(&loop);
    if (loops_.size() == 1) {
        setBusyCursor(true);
        emit waitsChanged(true);
    }
    // A wait that is abandoned before the loop runs ends at once.
    if (!QCoreApplication::closingDown()) loop.exec();
    std::erase(loops_, &loop);
    if (loops_.empty()) {
        setBusyCursor(false);
        emit waitsChanged(false);
    }
    disconnect(quitting);

    std::lock_guard lock(pending->mutex);
    pending->loop = nullptr;
    if (!pending->done) return false;
    if (pending->failure) std::rethrow_exception(pending->failure);
    return true;
}

std::unique_ptr<platform::HttpClient> responsiveHttp(std::shared_ptr<platform::HttpClient> inner,
                                                     ExchangeRunner& runner) {
    return std::make_unique<ResponsiveHttpClient>(std::move(inner), runner);
}

}  // namespace norvak::ui
