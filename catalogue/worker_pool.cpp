#include "catalogue/worker_pool.h"

#include <algorithm>

namespace zavik::catalogue {

WorkerPool::WorkerPool(Limits limits) : limits_(limits) {
  std::lock_guard lock(mutex_);
  startWorkers(limits_.minThreads);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  work_.notify_all();
  // No worker starts or ends its record any more: the list is stable.
  for (Worker& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  work_.notify_one();
}

void WorkerPool::startWorkers(std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    Worker& w = workers_.emplace_back();
    w.thread = std::thread([this, &w] { workerLoop(&w); });
    ++alive_;
  }
}

void WorkerPool::reapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      it->thread.join();  // it has left its loop; this returns at once
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerPool::adjust() {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  reapFinished();
  const std::size_t idle = alive_ > busy_ ? alive_ - busy_ : 0;
  if (!queue_.empty()) {
    const std::size_t room = limits_.maxThreads > alive_ ? limits_.maxThreads - alive_ : 0;
    startWorkers(std::min(queue_.size(), room));
  } else if (alive_ > limits_.minThreads && idle > 0) {
    const std::size_t n = std::min(idle, alive_ - limits_.minThreads);
    retire_ += n;
    alive_ -= n;
    work_.notify_all();
  }
}

void WorkerPool::workerLoop(Worker* self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || retire_ > 0 || !queue_.empty(); });
    if (stopping_) break;
    if (queue_.empty()) {  // asked to leave and nothing to do
      --retire_;
      break;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A failed task is dropped, not retried; the worker goes on.
    }
    task = nullptr;  // release what it held outside the lock
    lock.lock();
    --busy_;
  }
  self->done = true;
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return alive_;
}

std::size_t WorkerPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::size_t WorkerPool::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

}  // namespace zavik::catalogue
