#pragma once
// The batch latency test's thread pool (tp1): tasks start in the order
// queued on between minThreads and maxThreads workers, and at most
// maxThreads tasks are in flight at once. A task is in flight from its start
// until its call returns, or, for a held task (an echo whose outcome arrives
// later), until the last copy of its Slot goes: its worker is free again as
// soon as the call returns. Each adjust() grows the pool by the tasks that
// wait for a worker (up to maxThreads) or lets idle workers above minThreads
// go; the owner paces it on the event loop (the batch test every 2 s), so
// no thread of the pool waits on real time. A task that throws is dropped,
// not retried; its worker goes on. No duplicate detection: the same work can
// be queued several times.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zavik::catalogue {

class WorkerPool {
 public:
  struct Limits {
    std::size_t minThreads = 10;
    std::size_t maxThreads = 40;
  };

  explicit WorkerPool(Limits limits);
  WorkerPool() : WorkerPool(Limits{}) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Drops the tasks still queued and waits for the ones in flight (held
  // tasks included).
  ~WorkerPool();

  void submit(std::function<void()> task);
  // Keeps a held task's place among the tasks in flight while a copy lives.
  using Slot = std::shared_ptr<void>;
  void submitHeld(std::function<void(Slot)> task);

  // One sizing step.
  void adjust();

  std::size_t threads() const;
  std::size_t queued() const;
  // Tasks in flight.
  std::size_t busy() const;

 private:
  struct Worker {
    std::thread thread;
    bool done = false;  // set by the worker as it leaves
  };
  void startWorkers(std::size_t n);  // mutex held
  void reapFinished();               // mutex held
  void workerLoop(Worker* self);
  void release();  // a task's slot went

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable work_;  // workers wait for tasks and free slots
  std::condition_variable idle_;  // the destructor waits for the last slot
  std::deque<std::function<void(Slot)>> queue_;
  std::list<Worker> workers_;
  std::size_t alive_ = 0;    // workers not told to leave and not gone
  std::size_t busy_ = 0;     // tasks in flight
  std::size_t running_ = 0;  // workers inside a task's call
  std::size_t retire_ = 0;   // idle workers asked to leave
  bool stopping_ = false;
};

}  // namespace zavik::catalogue
