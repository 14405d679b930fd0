/*
 * Runs blocking backend work on a detached worker thread while the user-interface thread waits in
 * a nested QEventLoop. waitFor shares a PendingCall with the worker and pushes a Wait onto waits_.
 * It runs the loop until the worker posts quit, the application quits, or end() is called from
 * cancel or abandonWaits, then removes its Wait and reads the outcome. ResponsiveHttpClient sends
 * each get and postForm through the runner and names the exchange with exchangeOfUrl, which
 * matches the request's path against the service's known paths.
 */
#include "ui/exchange_runner.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <mutex>
#include <thread>

#include "platform/http_client.h"
#include "service/endpoints.h"

namespace norvak::ui {

namespace {

// Shared by a wait and its worker thread; outlives whichever ends first.
struct PendingCall {
    // Guards done, failure and loop: the worker writes them, and the waiting side reads them and
    // clears loop.
    std::mutex mutex;
    bool done = false;
    std::exception_ptr failure;
    QEventLoop* loop = nullptr;  // null once the waiting side has left
};

// Only a QGuiApplication has an override cursor. waitFor pairs the set with the restore at its
// first and last wait.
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

    // The lambda copies inner_, url and options, so the detached worker owns all it uses after the
    // wait has returned.
    std::optional<std::string> get(const std::string& url,
                                   const platform::HttpOptions& options) override {
        // run yields an optional of an optional. value_or folds an abandoned or cancelled wait
        // (outer nullopt) into the same nullopt as a request that got no answer.
        return runner_
            .run<std::optional<std::string>>(
                [inner = inner_, url, options] { return inner->get(url, options); },
                exchangeOfUrl(url))
            .value_or(std::nullopt);
    }

    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const platform::HttpOptions& options) override {
        return runner_
            .run<std::optional<std::string>>(
                [inner = inner_, url, body, options] {
                    return inner->postForm(url, body, options);
                },
                exchangeOfUrl(url))
            .value_or(std::nullopt);
    }

  private:
    std::shared_ptr<platform::HttpClient> inner_;  // shared with requests still running
    ExchangeRunner& runner_;
};

// The path of "http://host:port/path?query", without a language variant's suffix.
std::string scriptPath(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    // A URL with no slash after the host has no path, and so maps to other.
    if (start == std::string::npos) return {};
    std::string path = url.substr(start, url.find('?', start) - start);
    for (std::string_view suffix : {"_en.php", "_tw.php"})
        if (path.ends_with(suffix))
            path.replace(path.size() - suffix.size(), suffix.size(), ".php");
    return path;
}

}  // namespace

BackendExchange exchangeOfUrl(const std::string& url) {
    namespace paths = service::paths;
    const std::pair<std::string_view, BackendExchange> known[] = {
        {paths::kNodeCheck, BackendExchange::nodeCheck},
        {paths::kUserCheck, BackendExchange::userCheck},
        {paths::kLineList, BackendExchange::lineList},
        {paths::kLineListRefresh, BackendExchange::lineListRefresh},
        {paths::kIpCheck, BackendExchange::ipCheck},
        {paths::kStatusCheck, BackendExchange::statusReport},
        {paths::kStopCheck, BackendExchange::stopReport},
        {paths::kRegister, BackendExchange::registration},
        {paths::kRecharge, BackendExchange::recharge},
        {paths::kChangePassword, BackendExchange::passwordChange},
    };
    // The comparison is exact, and the first match wins. Any unlisted path, the empty one
    // included, is other.
    const std::string path = scriptPath(url);
    for (const auto& [knownPath, exchange] : known)
        if (path == knownPath) return exchange;
    return BackendExchange::other;
}

bool cancellable(BackendExchange exchange) {
    switch (exchange) {
        case BackendExchange::lineList:
        case BackendExchange::lineListRefresh:
        case BackendExchange::registration:
        case BackendExchange::recharge:
        case BackendExchange::passwordChange:
            return true;
        default:
            return false;
    }
}

ExchangeRunner::ExchangeRunner(QObject* parent) : QObject(parent) {}

ExchangeRunner::~ExchangeRunner() {
    abandonWaits();
}

void ExchangeRunner::abandonWaits() {
    // Each loop is told to quit. The entries stay in waits_ until their own waitFor frames remove
    // them, innermost first.
    for (const Wait& wait : waits_) end(wait);
}

void ExchangeRunner::end(const Wait& wait) {
    *wait.ended = true;
    wait.loop->quit();
}

std::optional<BackendExchange> ExchangeRunner::current() const {
    if (waits_.empty()) return std::nullopt;
    return waits_.back().exchange;
}

bool ExchangeRunner::cancel() {
    // Only the innermost wait can be cancelled. An outer wait cannot return before the inner one
    // does.
    if (waits_.empty() || !cancellable(waits_.back().exchange)) return false;
    *waits_.back().cancelled = true;
    end(waits_.back());
    return true;
}

bool ExchangeRunner::waitFor(std::function<void()> work, BackendExchange exchange) {
    QCoreApplication* app = QCoreApplication::instance();
    // No local loop can run here, so work runs in place, and its exception propagates directly.
    if (!app || QThread::currentThread() != thread()) {
        work();
        return true;
    }

    // The shared_ptr keeps PendingCall alive for the worker after this frame returns.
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
        // The lock keeps the worker from reading loop while the waiting side clears it. The quit
        // is queued to the loop's own thread.
        std::lock_guard lock(pending->mutex);
        pending->done = true;
        pending->failure = failure;
        if (pending->loop)
            QMetaObject::invokeMethod(pending->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();

    // An application quit ends the wait as an abandon does.
    QMetaObject::Connection quitting =
        connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    bool ended = false;
    bool cancelled = false;
    // The entry points at this frame's locals. It stays valid because it is erased before the
    // frame returns.
    waits_.push_back({&loop, exchange, &ended, &cancelled});
    // The cursor and waitsChanged change only at the first and last wait, so nested waits do not
    // toggle them.
    if (waits_.size() == 1) {
        setBusyCursor(true);
        emit waitsChanged(true);
    }
    emit waitStarted(exchange);
    // A wait that is abandoned or cancelled before the loop runs ends at once.
    if (!ended && !QCoreApplication::closingDown()) loop.exec();
    // The entry is removed by its loop's address, not by popping.
    std::erase_if(waits_, [&loop](const Wait& wait) { return wait.loop == &loop; });
    emit waitEnded(exchange);
    if (waits_.empty()) {
        setBusyCursor(false);
        emit waitsChanged(false);
    }
    disconnect(quitting);

    std::lock_guard lock(pending->mutex);
    // Once loop is null under the lock, the worker cannot post a quit to this loop, which is
    // destroyed on return.
    pending->loop = nullptr;
    // A call that finished before this point counts as done even if its wait was cancelled or
    // abandoned. Its result or exception stands, and cancels_ is not raised.
    if (!pending->done) {
        if (cancelled) ++cancels_;
        return false;
    }
    if (pending->failure) std::rethrow_exception(pending->failure);
    return true;
}

std::unique_ptr<platform::HttpClient> responsiveHttp(std::shared_ptr<platform::HttpClient> inner,
                                                     ExchangeRunner& runner) {
    return std::make_unique<ResponsiveHttpClient>(std::move(inner), runner);
}

}  // namespace norvak::ui
