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

// Runs the blocking part of a backend exchange (an HTTP request, any call that waits on
// the network) on a worker thread while the user-interface thread waits in a local event
// loop: the windows repaint, move and can be closed, and the exchange keeps its place in
// the sequence of steps. Waits nest (a timer's exchange inside a click's); the inner one
// returns first. Calls from another thread, or without an application object, run in
// place. While any wait runs the mouse shows busy and waitsChanged(true) lets windows
// disable the inputs that would start another exchange.
class ExchangeRunner : public QObject {
    Q_OBJECT
  public:
    explicit ExchangeRunner(QObject* parent = nullptr);
    ~ExchangeRunner() override;

    // The result of `call`, or nullopt when the wait was abandoned before the call
    // finished (the call then finishes unobserved; it must own what it uses). An
    // exception thrown by `call` is thrown again here.
    template <class Result>
    std::optional<Result> run(std::function<Result()> call) {
        auto result = std::make_shared<std::optional<Result>>();
        if (!waitFor([call = std::move(call), result] { result->emplace(call()); }))
            return std::nullopt;
        return std::move(*result);
    }

    // Every running wait returns at once (its result is nullopt). Used when the window
    // that waits is closed.
    void abandonWaits();
    bool waiting() const { return !loops_.empty(); }

  signals:
    // True when the first wait begins, false when the last one ends.
    void waitsChanged(bool waiting);

  private:
    // Runs `work` off this thread and waits; false when abandoned before it finished.
    bool waitFor(std::function<void()> work);

    std::vector<QEventLoop*> loops_;  // running waits, innermost last
};

// The HttpClient port with every request run through `runner`. A request whose wait was
// abandoned is a failure (nullopt), like a request that got no answer.
std::unique_ptr<platform::HttpClient> responsiveHttp(std::shared_ptr<platform::HttpClient> inner,
                                                     ExchangeRunner& runner);

}  // namespace norvak::ui
