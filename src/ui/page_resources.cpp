/*
 * Runs image downloads on a single worker thread, fed by a mutex-guarded queue and woken by a
 * condition variable. Each answer is posted back to the application object's thread, where the
 * receiver and the token are checked before `done` runs. Requests are served in the order they
 * were queued.
 */
#include "ui/page_resources.h"

#include <QCoreApplication>

#include "platform/http_client.h"

namespace norvak::ui {

PageResources::PageResources(platform::HttpClient& http)
    : http_(http), worker_([this] { run(); }) {}

PageResources::~PageResources() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped without calling their `done`. Only the request already in flight
        // is waited for by join().
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void PageResources::fetch(const std::string& url, std::chrono::milliseconds readTimeout,
                          std::size_t maxBytes, Token token, QPointer<QObject> receiver,
                          std::function<void(std::optional<std::string>)> done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(
            {url, readTimeout, maxBytes, std::move(token), std::move(receiver), std::move(done)});
    }
    wake_.notify_one();
}

void PageResources::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over queued jobs, so nothing new starts once the destructor has begun.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // A token cancelled while the job waited skips the request altogether.
        if (job.token && *job.token) continue;
        platform::HttpOptions options;
        options.userAgent = "Mozilla/5.0";
        options.readTimeout = job.readTimeout;
        options.followRedirects = true;  // http(s) only, as the port allows
        options.maxBodyBytes = job.maxBytes;
        std::optional<std::string> body;
        try {
            // Any exception from the HTTP port leaves `body` empty, so the caller sees nullopt
            // just as it would for a failed request.
            body = http_.get(job.url, options);
        } catch (...) {
        }
        // A body over the limit counts as a failure, not a truncated image.
        if (body && body->size() > job.maxBytes) body.reset();
        // The receiver is checked on its own thread, where it can be destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver = std::move(job.receiver), token = std::move(job.token),
             done = std::move(job.done), body = std::move(body)]() mutable {
                // The token is checked again here because it may be cancelled while the answer
                // waits in the event queue.
                if (receiver && !(token && *token)) done(std::move(body));
            },
            Qt::QueuedConnection);
    }
}

}  // namespace norvak::ui
