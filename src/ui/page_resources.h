#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace norvak::platform {
class HttpClient;
}

namespace norvak::ui {

// Fetches the images of the HTML views through the client's HTTP port on one worker thread,
// one request at a time, so the window never waits for them. A fetch's answer is handed to
// `receiver` on the user-interface thread; a receiver that is gone, or a cancelled token,
// gets nothing. The destructor waits for the request in flight (its time-out bounds it),
// so the loader must be destroyed before the HTTP port.
class PageResources {
  public:
    using Token = std::shared_ptr<std::atomic<bool>>;  // set to true: cancelled

    explicit PageResources(platform::HttpClient& http);
    ~PageResources();
    PageResources(const PageResources&) = delete;
    PageResources& operator=(const PageResources&) = delete;

    // GET `url` with `readTimeout` and at most `maxBytes`; `done` gets the body or nullopt.
    void fetch(const std::string& url, std::chrono::milliseconds readTimeout, std::size_t maxBytes,
               Token token, QPointer<QObject> receiver,
               std::function<void(std::optional<std::string>)> done);

  private:
    struct Job {
        std::string url;
        std::chrono::milliseconds readTimeout;
        std::size_t maxBytes;
        Token token;
        QPointer<QObject> receiver;
        std::function<void(std::optional<std::string>)> done;
    };
    void run();

    platform::HttpClient& http_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace norvak::ui
