#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace norvak::app {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread. The signal
// handler only writes the signal's number into a pipe (nothing else is safe there); a
// socket notifier reads it in the event loop, nested loops included, and calls `onSignal`.
// One instance per process; the default handling comes back when it is destroyed.
class TerminationSignals {
  public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    void readPending();

    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace norvak::app
