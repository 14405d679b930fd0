#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace norvak::lines {

// The pool of the batch latency test (tp1): tasks run in the order added on between
// minThreads and maxThreads threads. The threads start with the first task; a thread
// is added while tasks wait and none is idle, and a thread idle for a whole adjust
// interval ends while more than minThreads remain. Destruction drops the waiting tasks
// and waits for the running ones.
class WorkerPool {
  public:
    struct Limits {
        int minThreads = 10;
        int maxThreads = 40;
        std::chrono::milliseconds adjustInterval{2000};
    };

    explicit WorkerPool(Limits limits);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void add(std::function<void()> task);

    std::size_t queuedCount() const;
    int threadCount() const;

  private:
    struct Worker {
        std::thread thread;
        bool finished = false;
    };

    void run(Worker* self);
    void spawnLocked();

    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::list<Worker> workers_;
    int live_ = 0;
    int idle_ = 0;
    bool stopping_ = false;
};

}  // namespace norvak::lines
