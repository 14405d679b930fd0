#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;

namespace norvak::platform {
class HttpClient;
}

namespace norvak::ui {

// The backend exchanges a wait can be for, told apart by the request's path.
enum class BackendExchange {
    nodeCheck,
    userCheck,
    lineList,  // the download at the login
    lineListRefresh,
    ipCheck,
    statusReport,
    stopReport,
    registration,
    recharge,
    passwordChange,
    other,
};

// The exchange a request to `url` belongs to (language variants included).
BackendExchange exchangeOfUrl(const std::string& url);

// Whether the user may stop waiting for `exchange`: the line list downloads and the
// account posts, whose callers treat a stopped wait like a missing answer. The login's
// checks end with the login window, the connect's query with the disconnect, and the
// reports are the connection's own.
bool cancellable(BackendExchange exchange);

// Runs the blocking part of a backend exchange (an HTTP request, any call that waits on
// the network) on a worker thread while the user-interface thread waits in a local event
// loop: the windows repaint, move and can be closed, and the exchange keeps its place in
// the sequence of steps. Waits nest (a timer's exchange inside a click's); the inner one
// returns first. Calls from another thread, or without an application object, run in
// place. While any wait runs the mouse shows busy and waitsChanged(true) lets windows
// disable the inputs that would start another exchange; waitStarted and waitEnded tell
// the windows' busy indicators which exchange runs.
class ExchangeRunner : public QObject {
    Q_OBJECT
  public:
    explicit ExchangeRunner(QObject* parent = nullptr);
    ~ExchangeRunner() override;

    // The result of `call`, or nullopt when the wait was abandoned or cancelled before
    // the call finished (the call then finishes unobserved; it must own what it uses).
    // An exception thrown by `call` is thrown again here.
    template <class Result>
    std::optional<Result> run(std::function<Result()> call,
                              BackendExchange exchange = BackendExchange::other) {
        auto result = std::make_shared<std::optional<Result>>();
        if (!waitFor([call = std::move(call), result] { result->emplace(call()); }, exchange))
            return std::nullopt;
        return std::move(*result);
    }

    // Every running wait returns at once (its result is nullopt). Used when the window
    // that waits is closed.
    void abandonWaits();
    bool waiting() const { return !waits_.empty(); }
    // The exchange of the innermost wait; nullopt when none runs.
    std::optional<BackendExchange> current() const;
    // Ends the innermost wait when its exchange is cancellable; false otherwise.
    bool cancel();
    // How many waits the user cancelled before their answer came: an exchange's caller
    // compares the count before and after its request to tell a cancel from a missing
    // answer.
    unsigned long cancelCount() const { return cancels_; }

  signals:
    // True when the first wait begins, false when the last one ends.
    void waitsChanged(bool waiting);
    // A wait for `exchange` became the innermost one.
    void waitStarted(norvak::ui::BackendExchange exchange);
    // The innermost wait ended (the one around it, if any, is current again).
    void waitEnded(norvak::ui::BackendExchange exchange);

  private:
    struct Wait {
        QEventLoop* loop;
        BackendExchange exchange;
        bool* ended;  // set before the loop is told to quit, which it may not yet run
        bool* cancelled;
    };
    void end(const Wait& wait);
    // Runs `work` off this thread and waits; false when abandoned before it finished.
    bool waitFor(std::function<void()> work, BackendExchange exchange);

    std::vector<Wait> waits_;  // running waits, innermost last
    unsigned long cancels_ = 0;
};

// The HttpClient port with every request run through `runner`, each named by its path.
// A request whose wait was abandoned or cancelled is a failure (nullopt), like a request
// that got no answer.
std::unique_ptr<platform::HttpClient> responsiveHttp(std::shared_ptr<platform::HttpClient> inner,
                                                     ExchangeRunner& runner);

}  // namespace norvak::ui
