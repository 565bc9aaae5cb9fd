#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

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

// A held task keeps its place after its call returned, until the last copy
// of its slot goes, on whatever thread: at most maxThreads are in flight,
// the next queued task starts when a slot comes free, no worker is needed
// meanwhile, and the destructor waits for the last slot.
TEST(WorkerPool, HeldTasksKeepTheirPlaceUntilTheirSlotGoes) {
  std::mutex m;
  std::vector<WorkerPool::Slot> slots;
  std::atomic<int> started{0};
  auto startedReaches = [&](int n) {
    for (int i = 0; i < 1000 && started < n; ++i) std::this_thread::sleep_for(10ms);
    return started == n;
  };
  auto pool = std::make_unique<WorkerPool>(WorkerPool::Limits{1, 3});
  for (int i = 0; i < 5; ++i)
    pool->submitHeld([&](WorkerPool::Slot slot) {
      std::lock_guard lock(m);
      slots.push_back(std::move(slot));
      ++started;
    });
  ASSERT_TRUE(startedReaches(3));
  std::this_thread::sleep_for(20ms);  // room for a wrong fourth start
  EXPECT_EQ(started, 3);
  EXPECT_EQ(pool->busy(), 3u);
  EXPECT_EQ(pool->queued(), 2u);
  pool->adjust();  // its one worker is idle: nothing waits for a worker
  EXPECT_EQ(pool->threads(), 1u);

  std::thread([&] {
    std::lock_guard lock(m);
    slots.erase(slots.begin());
  }).join();
  ASSERT_TRUE(startedReaches(4));
  EXPECT_EQ(pool->busy(), 3u);
  EXPECT_EQ(pool->queued(), 1u);

  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(m);
    slots.clear();
  });
  pool.reset();  // drops the fifth task, waits for the three slots
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(slots.empty());
  }
  opener.join();
  EXPECT_EQ(started, 4);
}

}  // namespace
}  // namespace zavik::catalogue
