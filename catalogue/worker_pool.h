#pragma once
// The batch latency test's thread pool (tp1): tasks run in the order queued
// on between minThreads and maxThreads workers. Each adjust() grows the pool
// by the tasks that wait for a worker (up to maxThreads) or lets idle workers
// above minThreads go; the owner paces it on the event loop (the batch test
// every 2 s), so no thread of the pool waits on real time. Each worker runs one task at a time, so at most
// maxThreads tasks are in flight. A task that throws is dropped, not retried;
// its worker goes on. No duplicate detection: the same work can be queued
// several times.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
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
  // Drops the tasks still queued and waits for the running ones.
  ~WorkerPool();

  void submit(std::function<void()> task);

  // One sizing step.
  void adjust();

  std::size_t threads() const;
  std::size_t queued() const;
  std::size_t busy() const;

 private:
  struct Worker {
    std::thread thread;
    bool done = false;  // set by the worker as it leaves
  };
  void startWorkers(std::size_t n);  // mutex held
  void reapFinished();               // mutex held
  void workerLoop(Worker* self);

  const Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable work_;  // workers wait for tasks
  std::deque<std::function<void()>> queue_;
  std::list<Worker> workers_;
  std::size_t alive_ = 0;    // workers not told to leave and not gone
  std::size_t busy_ = 0;
  std::size_t retire_ = 0;   // idle workers asked to leave
  bool stopping_ = false;
};

}  // namespace zavik::catalogue
