// The socket ICMP echo without waiting: echoes started together end each
// with the answer to its own request, whatever order, copies or forgeries
// arrive; each ends at its deadline when nothing does; and an engine that
// goes with echoes in flight ends them at once. Namespaces of the test's
// own only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "latency/echo_namespaces.h"
#include "platform/posix/icmp_echo_socket.h"

namespace zavik {
namespace {

using platform::EchoRequest;
using platform::EchoResult;
using platform::EchoStatus;
using platform::posix::SocketIcmpEcho;
using testing::EchoMode;
using testing::EchoResponder;
using testing::forBothSocketKinds;
using testing::Respond;
using testing::Script;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The outcomes of echoes started by number, in the order they ended.
class Completions {
 public:
  struct Ended {
    int id;
    EchoResult result;
    Clock::time_point at;
  };

  // Starts echo id; the outcome is recorded when it ends.
  void start(platform::IcmpEcho& echo, int id, const EchoRequest& request) {
    {
      std::lock_guard lock(mutex_);
      started_[id] = Clock::now();
    }
    echo.startEcho(request, [this, id](const EchoResult& r) {
      std::lock_guard lock(mutex_);
      ended_.push_back({id, r, Clock::now()});
      changed_.notify_all();
    });
  }
  // Waits until n echoes have ended (a safety net, not a speed goal).
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_.size() >= n; });
  }
  std::vector<Ended> ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // How many times echo id ended (once, always).
  int count(int id) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Ended& e : ended_) n += e.id == id;
    return n;
  }
  EchoResult result(int id) {
    std::lock_guard lock(mutex_);
    for (const Ended& e : ended_)
      if (e.id == id) return e.result;
    ADD_FAILURE() << "echo " << id << " has not ended";
    return {};
  }
  // Milliseconds from the start of echo id to its end, as the caller saw it.
  long long seenMs(int id) {
    std::lock_guard lock(mutex_);
    for (const Ended& e : ended_)
      if (e.id == id) return std::chrono::duration_cast<milliseconds>(e.at - started_[id]).count();
    return -1;
  }
  // The order in which the echoes ended, by number.
  std::vector<int> order() {
    std::vector<int> ids;
    for (const Ended& e : ended()) ids.push_back(e.id);
    return ids;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Clock::time_point> started_;
  std::vector<Ended> ended_;
};

std::string host(int block, int i) { return "127.0." + std::to_string(block) + "." + std::to_string(i); }

// Replies that come back in the opposite order of the requests, to several
// hosts and twice to one host, each end their own request.
TEST(SocketIcmpEchoAsync, RepliesInAnotherOrderEndTheirOwnRequests) {
  constexpr int kHosts = 6;
  auto delay = [](int i) { return milliseconds((kHosts - i) * 70); };
  std::map<std::string, std::vector<Script>> scripts;
  for (int i = 0; i < kHosts; ++i) scripts[host(6, i + 1)] = {{Respond::Reply, delay(i)}};
  // The first request to this host is answered late, the second at once.
  scripts[host(6, 50)] = {{Respond::Reply, milliseconds(450)}, {Respond::Reply}};
  const std::string why = forBothSocketKinds(scripts, [&](EchoMode mode, EchoResponder& responder) {
    SocketIcmpEcho echo(mode);
    Completions done;
    for (int i = 0; i < kHosts; ++i) done.start(echo, i, {host(6, i + 1), 40 + i, 64, 3000});
    done.start(echo, 100, {host(6, 50), 56, 64, 3000});
    // The second one leaves once the responder has the first.
    for (int tries = 0; responder.requests().size() < kHosts + 1 && tries < 1000; ++tries)
      std::this_thread::sleep_for(milliseconds(2));
    done.start(echo, 101, {host(6, 50), 56, 64, 3000});
    ASSERT_TRUE(done.waitFor(kHosts + 2));
    for (int i = 0; i < kHosts; ++i) {
      SCOPED_TRACE(host(6, i + 1));
      const EchoResult r = done.result(i);
      EXPECT_EQ(r.status, EchoStatus::Reply) << r.error;
      EXPECT_EQ(r.address, host(6, i + 1));
      EXPECT_GE(r.roundTripMs, delay(i).count() - 1);
      EXPECT_EQ(done.count(i), 1);
    }
    const auto order = done.order();
    const auto position = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_LT(position(101), position(100)) << "the quick second reply ends the second request";
    EXPECT_GE(done.result(100).roundTripMs, 449);
    for (int i = 1; i < kHosts; ++i) EXPECT_LT(position(i), position(i - 1)) << "later requests answered sooner";
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// A copy of a reply, a reply cut short inside its tag and a reply under
// another identifier end nothing: the copy's request has ended once, the
// other two time out; and a request of the same host sent later is not
// ended by the copy.
TEST(SocketIcmpEchoAsync, CopiedTruncatedAndForeignRepliesEndNothing) {
  const std::map<std::string, std::vector<Script>> scripts = {
      {host(7, 1), {{Respond::ReplyTwice}, {Respond::Silent}}},
      {host(7, 2), {{Respond::ReplyTruncated}}},
      {host(7, 3), {{Respond::ReplyForeignId}}},
  };
  const std::string why = forBothSocketKinds(scripts, [&](EchoMode mode, EchoResponder&) {
    SocketIcmpEcho echo(mode);
    Completions done;
    done.start(echo, 1, {host(7, 1), 56, 64, 2000});
    ASSERT_TRUE(done.waitFor(1));
    // Sent before the copy of the first reply arrives, and answered by nothing else.
    done.start(echo, 2, {host(7, 1), 56, 64, 400});
    done.start(echo, 3, {host(7, 2), 56, 64, 400});
    done.start(echo, 4, {host(7, 3), 24, 64, 400});
    ASSERT_TRUE(done.waitFor(4));
    EXPECT_EQ(done.result(1).status, EchoStatus::Reply) << done.result(1).error;
    for (int id : {2, 3, 4}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(done.result(id).status, EchoStatus::TimedOut) << done.result(id).error;
      EXPECT_GE(done.result(id).roundTripMs, 400);
    }
    for (int id : {1, 2, 3, 4}) EXPECT_EQ(done.count(id), 1) << id;
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// Echoes to a silent host end at their own deadlines, in the order of their
// deadlines, not of their sends: one sent after a longer one ends first.
TEST(SocketIcmpEchoAsync, EachEchoEndsAtItsOwnDeadline) {
  const int timeouts[] = {900, 150, 600, 0, 300, 150};
  const std::string why = forBothSocketKinds({}, [&](EchoMode mode, EchoResponder&) {
    SocketIcmpEcho echo(mode);
    Completions done;
    for (int i = 0; i < static_cast<int>(std::size(timeouts)); ++i)
      done.start(echo, i, {host(8, 1), 56, 64, timeouts[i]});
    ASSERT_TRUE(done.waitFor(std::size(timeouts)));
    int lastTimeout = -1;
    for (const auto& e : done.ended()) {
      SCOPED_TRACE("timeout " + std::to_string(timeouts[e.id]));
      EXPECT_EQ(e.result.status, EchoStatus::TimedOut) << e.result.error;
      EXPECT_TRUE(e.result.noReply());
      EXPECT_GE(e.result.roundTripMs, timeouts[e.id]);
      EXPECT_GE(done.seenMs(e.id), timeouts[e.id]) << "ended before its deadline";
      EXPECT_GE(timeouts[e.id], lastTimeout) << "ended out of deadline order";
      lastTimeout = timeouts[e.id];
    }
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// Completions that start the next echo, as the batch test's callers do,
// chain on the engine's own thread; an echo to a silent host sent first
// still ends at its deadline after the many answered ones.
TEST(SocketIcmpEchoAsync, CompletionsMayStartTheNextEcho) {
  constexpr int kChains = 5, kLength = 40;
  std::map<std::string, std::vector<Script>> scripts;
  for (int c = 0; c < kChains; ++c) scripts[host(9, c + 1)] = {{Respond::Reply}};
  const std::string why = forBothSocketKinds(scripts, [&](EchoMode mode, EchoResponder& responder) {
    SocketIcmpEcho echo(mode);
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, int> replies;
    int ended = 0;
    std::function<void(int, int)> next = [&](int chain, int step) {
      echo.startEcho({host(9, chain + 1), 16 + step, 64, 3000}, [&, chain, step](const EchoResult& r) {
        if (step + 1 < kLength) next(chain, step + 1);
        std::lock_guard lock(mutex);
        if (r.ok() && r.address == host(9, chain + 1)) ++replies[chain];
        ++ended;
        changed.notify_all();
      });
    };
    Completions silent;
    silent.start(echo, 0, {host(9, 99), 56, 64, 1500});
    for (int c = 0; c < kChains; ++c) next(c, 0);
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return ended == kChains * kLength; }));
      for (int c = 0; c < kChains; ++c) EXPECT_EQ(replies[c], kLength) << c;
    }
    EXPECT_EQ(responder.requests().size(), std::size_t{kChains * kLength + 1});
    ASSERT_TRUE(silent.waitFor(1));
    EXPECT_EQ(silent.result(0).status, EchoStatus::TimedOut) << silent.result(0).error;
    EXPECT_GE(silent.seenMs(0), 1500);
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// An engine that goes with echoes in flight ends each of them once, at
// once and as NoService, and lets go of every completion; echoes that those
// completions start on their way out end so too.
TEST(SocketIcmpEchoAsync, ShutdownEndsEchoesInFlightOnceAndKeepsNothing) {
  constexpr int kEchoes = 30, kFollowUps = 10;
  const std::string why = forBothSocketKinds({}, [&](EchoMode mode, EchoResponder&) {
    Completions done, followUps;
    const auto held = std::make_shared<int>(0);  // every completion keeps a copy
    {
      SocketIcmpEcho echo(mode);
      for (int i = 0; i < kEchoes; ++i) {
        done.start(echo, i, {host(10, 1 + i % 3), 56, 64, 600000});
        echo.startEcho({host(10, 9), 56, 64, 600000}, [held, &echo, &followUps, i](const EchoResult&) {
          if (i < kFollowUps) followUps.start(echo, i, {host(10, 8), 56, 64, 600000});
        });
      }
      EXPECT_TRUE(done.ended().empty());
    }
    const auto ended = done.ended();
    ASSERT_EQ(ended.size(), std::size_t{kEchoes});
    for (int i = 0; i < kEchoes; ++i) EXPECT_EQ(done.count(i), 1) << i;
    for (const auto& e : ended) {
      EXPECT_EQ(e.result.status, EchoStatus::NoService);
      EXPECT_EQ(e.result.error, "the ICMP engine stopped");
      EXPECT_EQ(e.result.address, host(10, 1 + e.id % 3));
    }
    ASSERT_EQ(followUps.ended().size(), std::size_t{kFollowUps});
    for (const auto& e : followUps.ended()) {
      EXPECT_EQ(e.result.status, EchoStatus::NoService);
      EXPECT_EQ(e.result.error, "the ICMP engine stopped");
    }
    EXPECT_EQ(held.use_count(), 1) << "a completion outlived the engine";
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace
}  // namespace zavik
