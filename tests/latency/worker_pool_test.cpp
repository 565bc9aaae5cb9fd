#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "catalogue/worker_pool.h"

namespace zavik::catalogue {
namespace {

using namespace std::chrono_literals;

// Tasks that wait at a gate until the test opens it, counting how many run at once.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int running = 0, maxRunning = 0, finished = 0;

  std::function<void()> task() {
    return [this] {
      std::unique_lock lock(m);
      ++running;
      maxRunning = std::max(maxRunning, running);
      cv.notify_all();
      cv.wait(lock, [this] { return open; });
      --running;
      ++finished;
      cv.notify_all();
    };
  }
  bool waitFor(const std::function<bool()>& pred) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, 10s, pred);
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};

// The sizing period is made long so that only the test's adjust() steps count.
constexpr WorkerPool::Limits kLimits{2, 5};

TEST(WorkerPool, GrowsToTheMaximumWhileTasksWaitAndShrinksWhenIdle) {
  WorkerPool pool(kLimits);
  EXPECT_EQ(pool.threads(), 2u);
  Gate gate;
  for (int i = 0; i < 12; ++i) pool.submit(gate.task());
  ASSERT_TRUE(gate.waitFor([&] { return gate.running == 2; }));
  EXPECT_EQ(pool.queued(), 10u);

  pool.adjust();
  EXPECT_EQ(pool.threads(), 5u);
  ASSERT_TRUE(gate.waitFor([&] { return gate.running == 5; }));
  pool.adjust();  // never beyond the maximum
  EXPECT_EQ(pool.threads(), 5u);

  gate.release();
  ASSERT_TRUE(gate.waitFor([&] { return gate.finished == 12; }));
  EXPECT_EQ(gate.maxRunning, 5);
  // Idle workers above the minimum leave at the next step.
  for (int i = 0; i < 100 && pool.busy() > 0; ++i) std::this_thread::sleep_for(10ms);
  pool.adjust();
  EXPECT_EQ(pool.threads(), 2u);
  // And the pool still works with what is left.
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) pool.submit([&] { ++ran; });
  for (int i = 0; i < 500 && ran < 4; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ran, 4);
}

TEST(WorkerPool, AFailingTaskIsDroppedAndItsWorkerGoesOn) {
  WorkerPool pool({1, 1});
  std::atomic<int> ran{0};
  pool.submit([] { throw std::runtime_error("echo failed"); });
  pool.submit([&] { ++ran; });
  for (int i = 0; i < 500 && ran < 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(WorkerPool, DestructionWaitsForTheRunningTask) {
  Gate gate;
  std::thread opener;
  {
    WorkerPool pool({1, 1});
    pool.submit(gate.task());
    ASSERT_TRUE(gate.waitFor([&] { return gate.running == 1; }));
    opener = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      gate.release();
    });
  }
  EXPECT_EQ(gate.finished, 1);
  opener.join();
}

}  // namespace
}  // namespace zavik::catalogue
