/*
 * Runs queued tasks in FIFO order on threads that share one mutex, condition variable and queue.
 * add() queues the task and reaps threads whose run() ended. It then brings the thread count up to
 * the larger of minThreads and one, and starts one more thread when waiting tasks outnumber idle
 * threads and the count is below maxThreads. A worker that waits a whole adjustInterval with no
 * work leaves while more than minThreads live.
 */
#include "lines/worker_pool.h"

#include <algorithm>
#include <vector>

namespace norvak::lines {

WorkerPool::WorkerPool(Limits limits) : limits_(limits) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // Workers only touch their own entry; the list itself is no longer changed.
    for (Worker& worker : workers_) {
        if (worker.thread.joinable()) worker.thread.join();
    }
}

void WorkerPool::spawnLocked() {
    Worker& worker = workers_.emplace_back();
    ++live_;
    // A std::list keeps each Worker's address stable while other entries are erased, so the self
    // pointer stays valid.
    worker.thread = std::thread([this, self = &worker] { run(self); });
}

void WorkerPool::add(std::function<void()> task) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->finished) {
                ended.push_back(std::move(it->thread));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        const int wanted = std::max(limits_.minThreads, 1);
        while (live_ < wanted) spawnLocked();
        // For example, 2 idle threads and 3 queued tasks with 10 live threads and a maximum of 40
        // start an eleventh thread.
        if (static_cast<std::size_t>(idle_) < queue_.size() && live_ < limits_.maxThreads) {
            spawnLocked();
        }
    }
    wake_.notify_one();
    // Reaped threads are joined only after the lock is released, so the join does not keep other
    // threads off the mutex.
    for (std::thread& thread : ended) thread.join();
}

void WorkerPool::run(Worker* self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woken = wake_.wait_for(lock, limits_.adjustInterval,
                                          [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) break;
        if (!woken) {
            // A timed-out wait retires the thread only while live threads exceed minThreads;
            // otherwise it waits again.
            if (live_ > limits_.minThreads) break;
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        // The task runs without the lock, so other threads can add and take work meanwhile.
        lock.unlock();
        task();
        lock.lock();
    }
    --live_;
    self->finished = true;
}

std::size_t WorkerPool::queuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

int WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return live_;
}

}  // namespace norvak::lines
