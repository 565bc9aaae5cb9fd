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
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return busy_ == 0; });
}

void WorkerPool::submit(std::function<void()> task) {
  submitHeld([task = std::move(task)](Slot) { task(); });
}

void WorkerPool::submitHeld(std::function<void(Slot)> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  work_.notify_one();
}

// Notified under the lock: the destructor may return as soon as it sees the
// last slot go.
void WorkerPool::release() {
  std::lock_guard lock(mutex_);
  --busy_;
  if (busy_ == 0) idle_.notify_all();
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
  const std::size_t idle = alive_ > running_ ? alive_ - running_ : 0;
  // Tasks that could start but find every worker inside a call.
  const std::size_t freeSlots = limits_.maxThreads > busy_ ? limits_.maxThreads - busy_ : 0;
  const std::size_t waiting = idle == 0 ? std::min(queue_.size(), freeSlots) : 0;
  if (waiting > 0) {
    const std::size_t room = limits_.maxThreads > alive_ ? limits_.maxThreads - alive_ : 0;
    startWorkers(std::min(waiting, room));
  } else if (alive_ > limits_.minThreads && idle > 0) {
    const std::size_t n = std::min(idle, alive_ - limits_.minThreads);
    retire_ += n;
    alive_ -= n;
    work_.notify_all();
  }
}

void WorkerPool::workerLoop(Worker* self) {
  std::unique_lock lock(mutex_);
  const auto startable = [this] { return !queue_.empty() && busy_ < limits_.maxThreads; };
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || retire_ > 0 || startable(); });
    if (stopping_) break;
    if (!startable()) {  // asked to leave and nothing to start
      --retire_;
      break;
    }
    std::function<void(Slot)> task = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    ++running_;
    lock.unlock();
    try {
      task(Slot(this, [](WorkerPool* pool) { pool->release(); }));
    } catch (...) {
      // A failed task is dropped, not retried; the worker goes on.
    }
    task = nullptr;  // release what it held outside the lock
    lock.lock();
    --running_;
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
