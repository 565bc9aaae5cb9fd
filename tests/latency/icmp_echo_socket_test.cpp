// The socket ICMP echo against loopback addresses and namespaces of the
// test's own. No request goes anywhere else.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "latency/echo_namespaces.h"
#include "platform/posix/icmp_echo_socket.h"
#include "platform/posix/icmp_packet.h"
#include "platform/sim/recording_log.h"

namespace zavik {
namespace {

using platform::EchoRequest;
using platform::EchoResult;
using platform::EchoStatus;
using platform::posix::SocketIcmpEcho;
using Mode = SocketIcmpEcho::Mode;
using testing::EchoResponder;
using testing::forBothSocketKinds;
using testing::kDatagramAllowed;
using testing::kDatagramRefused;
using testing::kSilent;
using testing::rawSocketsAllowed;
using testing::Respond;
using testing::Script;
using std::chrono::milliseconds;

TEST(SocketIcmpEcho, LoopbackAddressesAndNamesAnswer) {
  if (!rawSocketsAllowed()) GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW";
  struct Case {
    std::string host;
    int payload;
    std::string address;
  } cases[] = {
      {"127.0.0.1", 56, "127.0.0.1"}, {"127.0.0.2", 32, "127.0.0.2"}, {"127.1", 0, "127.0.0.1"},
      {"localhost", 56, "127.0.0.1"}, {"127.0.0.3", 1472, "127.0.0.3"},
  };
  SocketIcmpEcho echo(Mode::Raw);
  for (const auto& c : cases) {
    const EchoResult r = echo.echo({c.host, c.payload, 64, 2000});
    EXPECT_EQ(r.status, EchoStatus::Reply) << c.host << ": " << r.error;
    EXPECT_EQ(r.address, c.address) << c.host;
    EXPECT_GE(r.roundTripMs, 0) << c.host;
    EXPECT_LT(r.roundTripMs, 2000) << c.host;
  }
}

TEST(SocketIcmpEcho, NamesThatCannotResolveSendNothing) {
  SocketIcmpEcho echo;
  const std::vector<std::string> hosts = {"no-such-line.invalid", "Line.INVALID.", "invalid", "",
                                          std::string("127.0.0.1\0x", 11)};
  for (const std::string& host : hosts) {
    const EchoResult r = echo.echo({host, 56, 64, 4000});
    EXPECT_EQ(r.status, EchoStatus::Unresolved) << host;
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.noReply());
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.address.empty());
  }
}

TEST(SocketIcmpEcho, PayloadOutsideWhatIpv4CarriesIsAnError) {
  SocketIcmpEcho echo;
  for (int payload : {-1, platform::posix::kMaxEchoPayload + 1}) {
    const EchoResult r = echo.echo({"127.0.0.1", payload, 64, 1000});
    EXPECT_EQ(r.status, EchoStatus::NoService) << payload;
    EXPECT_FALSE(r.error.empty());
  }
}

// Every raw socket sees every reply of the host: each caller must still get
// the answer to its own request.
TEST(SocketIcmpEcho, ConcurrentCallersGetTheirOwnReplies) {
  if (!rawSocketsAllowed()) GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW";
  SocketIcmpEcho echo(Mode::Raw);
  constexpr int kThreads = 40;
  std::vector<EchoResult> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { results[i] = echo.echo({"127.0.1." + std::to_string(i + 1), 56, 64, 4000}); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[i].status, EchoStatus::Reply) << i << ": " << results[i].error;
    EXPECT_EQ(results[i].address, "127.0.1." + std::to_string(i + 1));
  }
}

TEST(SocketIcmpEcho, DatagramSocketsWhereThePingGroupRangeAllowsThem) {
  std::vector<EchoResult> results;
  const std::string why = testing::runInFreshNetns(kDatagramAllowed, [&] {
    SocketIcmpEcho datagram(Mode::Datagram);
    results.push_back(datagram.echo({"127.0.0.1", 56, 64, 2000}));
    results.push_back(datagram.echo({"127.0.0.5", 0, 64, 2000}));  // no room for a tag
    results.push_back(SocketIcmpEcho(Mode::Auto).echo({"127.0.0.1", 32, 64, 2000}));
  });
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(r.status, EchoStatus::Reply) << r.error;
}

TEST(SocketIcmpEcho, RawSocketsWhereDatagramSocketsAreRefused) {
  EchoResult datagram, automatic;
  const std::string why = testing::runInFreshNetns(kDatagramRefused, [&] {
    datagram = SocketIcmpEcho(Mode::Datagram).echo({"127.0.0.1", 56, 64, 2000});
    automatic = SocketIcmpEcho(Mode::Auto).echo({"127.0.0.1", 56, 64, 2000});
  });
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(datagram.status, EchoStatus::NoService);
  EXPECT_FALSE(datagram.error.empty());
  EXPECT_EQ(automatic.status, EchoStatus::Reply) << automatic.error;
}

// A request that gets no answer reports at least the wait, in both socket kinds.
TEST(SocketIcmpEcho, SilentHostTimesOutWithAtLeastTheWait) {
  std::vector<EchoResult> results;
  std::vector<testing::Sysctl> sysctls = kSilent;
  sysctls.insert(sysctls.end(), kDatagramAllowed.begin(), kDatagramAllowed.end());
  const std::string why = testing::runInFreshNetns(sysctls, [&] {
    results.push_back(SocketIcmpEcho(Mode::Raw).echo({"127.0.0.1", 56, 64, 300}));
    results.push_back(SocketIcmpEcho(Mode::Datagram).echo({"127.0.0.1", 32, 64, 300}));
  });
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    EXPECT_EQ(r.status, EchoStatus::TimedOut) << r.error;
    EXPECT_TRUE(r.noReply());
    EXPECT_GE(r.roundTripMs, 300);
  }
}

// In a namespace with nothing but a loopback there is no route anywhere else.
TEST(SocketIcmpEcho, NoRouteCountsAsNoReply) {
  std::vector<EchoResult> results;
  const std::string why = testing::runInFreshNetns(kDatagramAllowed, [&] {
    for (Mode mode : {Mode::Raw, Mode::Datagram}) results.push_back(SocketIcmpEcho(mode).echo({"198.18.0.9", 56, 64, 300}));
  });
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(results.size(), 2u);
  for (const EchoResult& r : results) {
    EXPECT_EQ(r.status, EchoStatus::Unreachable) << r.error;
    EXPECT_EQ(r.error, "no route: Network is unreachable");
    EXPECT_TRUE(r.noReply());
    EXPECT_GE(r.roundTripMs, 300);
  }
}

TEST(SocketIcmpEcho, SilentHostBehindAVethPairTimesOut) {
  testing::SilentHost host;
  if (!host.skipReason().empty()) GTEST_SKIP() << host.skipReason();
  const EchoResult r = SocketIcmpEcho().echo({host.address(), 56, 64, 500});
  EXPECT_EQ(r.status, EchoStatus::TimedOut) << r.error;
  EXPECT_GE(r.roundTripMs, 500);
}

// Many callers at once, to addresses answered at different speeds or with
// errors: every caller gets the answer to its own request. A reply handed to
// the wrong caller shows as a round trip shorter than its address's delay.
TEST(SocketIcmpEcho, ConcurrentCallersEachGetTheAnswerToTheirOwnRequest) {
  constexpr int kAddresses = 12;
  constexpr int kCallers = 40;
  constexpr int kRounds = 3;
  std::map<std::string, std::vector<Script>> scripts;
  auto host = [](int i) { return "127.0.2." + std::to_string(10 + i % kAddresses); };
  auto delay = [](int i) { return milliseconds(((i % kAddresses) % 4) * 60); };
  auto expected = [](int i) { return (i % kAddresses) < 8 ? EchoStatus::Reply : EchoStatus::Unreachable; };
  auto says = [](int i) {
    return (i % kAddresses) < 8 ? "" : i % 2 ? "time to live exceeded" : "destination unreachable (code 3)";
  };
  for (int i = 0; i < kAddresses; ++i) {
    if (i < 8)
      scripts[host(i)] = {{Respond::Reply, delay(i)}};
    else
      scripts[host(i)] = {{i % 2 ? Respond::TimeExceeded : Respond::Unreachable, delay(i), 3}};
  }
  const std::string why = forBothSocketKinds(scripts, [&](Mode mode, EchoResponder& responder) {
    SocketIcmpEcho echo(mode);
    std::vector<std::vector<EchoResult>> results(kCallers, std::vector<EchoResult>(kRounds));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
      callers.emplace_back([&, c] {
        for (int r = 0; r < kRounds; ++r) results[c][r] = echo.echo({host(c + r), 24 + c, 64, 3000});
      });
    for (auto& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c)
      for (int r = 0; r < kRounds; ++r) {
        const int i = c + r;
        const EchoResult& got = results[c][r];
        SCOPED_TRACE(host(i) + " caller " + std::to_string(c) + " round " + std::to_string(r));
        EXPECT_EQ(got.status, expected(i)) << got.error;
        EXPECT_EQ(got.error, says(i));
        EXPECT_EQ(got.address, host(i));
        if (got.status == EchoStatus::Reply) {
          EXPECT_GE(got.roundTripMs, delay(i).count() - 1);
          EXPECT_LT(got.roundTripMs, 3000);
        }
      }
    EXPECT_EQ(responder.requests().size(), std::size_t{kCallers * kRounds});
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// ICMP errors for requests no longer in flight keep arriving while a caller
// sends. The kernel reports such an error to the next call on the socket,
// the send among them, which then sent nothing: every request must still go
// out once and get its own reply, never another request's error.
TEST(SocketIcmpEcho, ErrorsForOtherRequestsDoNotEndASend) {
  constexpr int kHosts = 5;
  constexpr int kEchoes = 150;
  auto host = [](int i) { return "127.0.6." + std::to_string(20 + i % kHosts); };
  std::map<std::string, std::vector<Script>> scripts;
  for (int i = 0; i < kHosts; ++i) scripts[host(i)] = {{Respond::Reply, milliseconds(i)}};
  const std::string why = forBothSocketKinds(scripts, [&](Mode mode, EchoResponder& responder) {
    SocketIcmpEcho echo(mode);
    const EchoResult first = echo.echo({host(0), 40, 64, 2000});
    ASSERT_EQ(first.status, EchoStatus::Reply) << first.error;
    const EchoResponder::Request ended = responder.requests().at(0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> errors;
    for (int t = 0; t < 3; ++t)
      errors.emplace_back([&] {
        // Bursts with a pause: an error is pending at nearly every send,
        // while the engine's thread still gets its turn (a flood without a
        // pause starves it under ThreadSanitizer, minutes per run).
        while (!stop) {
          responder.sendErrorsFor(ended, 32);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    std::vector<EchoResult> results;
    for (int i = 0; i < kEchoes; ++i) results.push_back(echo.echo({host(i), 8 + i, 64, 2000}));
    stop = true;
    for (auto& t : errors) t.join();
    // The flood may fill the engine's receive queue so that the kernel drops
    // a reply: a time-out is the only other outcome a sent request can have.
    int replies = 0;
    for (int i = 0; i < kEchoes; ++i) {
      const EchoResult& r = results[i];
      if (r.status == EchoStatus::Reply) ++replies;
      else EXPECT_EQ(r.error, "no reply within the wait") << host(i) << " echo " << i;
      EXPECT_EQ(r.address, host(i));
    }
    EXPECT_GE(replies, kEchoes / 2);
    EXPECT_EQ(responder.requests().size(), std::size_t{1 + kEchoes}) << "each request goes out once";
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// A reply that arrives after its request gave up belongs to nobody: the next
// request to the same host, which the host ignores, must still time out. So
// must replies that match a request's numbers but not its payload or source.
TEST(SocketIcmpEcho, RepliesThatAreNotTheRequestsOwnAreNotTaken) {
  const std::map<std::string, std::vector<Script>> scripts = {
      {"127.0.3.1", {{Respond::Reply, milliseconds(400)}, {Respond::Silent}}},
      {"127.0.3.2", {{Respond::ReplyWrongTag}}},
      {"127.0.3.3", {{Respond::ReplyFromElsewhere}}},
  };
  const std::string why = forBothSocketKinds(scripts, [&](Mode mode, EchoResponder&) {
    SocketIcmpEcho echo(mode);
    const EchoResult first = echo.echo({"127.0.3.1", 56, 64, 150});
    EXPECT_EQ(first.status, EchoStatus::TimedOut) << first.error;
    const EchoResult second = echo.echo({"127.0.3.1", 56, 64, 700});
    EXPECT_EQ(second.status, EchoStatus::TimedOut) << "took the late reply to the first request";
    EXPECT_GE(second.roundTripMs, 700);
    for (const char* host : {"127.0.3.2", "127.0.3.3"}) {
      const EchoResult r = echo.echo({host, 32, 64, 300});
      EXPECT_EQ(r.status, EchoStatus::TimedOut) << host << ": " << r.error;
      EXPECT_GE(r.roundTripMs, 300) << host;
    }
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// ICMP errors that quote a request end it as unreachable, however they are
// worded; one that quotes another request does not disturb this one.
TEST(SocketIcmpEcho, IcmpErrorsQuotingTheRequestMeanUnreachable) {
  struct Case {
    std::string host;
    Script script;
    std::string says;
  } cases[] = {
      {"127.0.4.1", {Respond::Unreachable, milliseconds(0), 1}, "destination unreachable (code 1)"},
      {"127.0.4.2", {Respond::Unreachable, milliseconds(30), 3}, "destination unreachable (code 3)"},
      {"127.0.4.3", {Respond::Unreachable, milliseconds(0), 13}, "destination unreachable (code 13)"},
      {"127.0.4.4", {Respond::TimeExceeded, milliseconds(10)}, "time to live exceeded"},
  };
  std::map<std::string, std::vector<Script>> scripts;
  for (const auto& c : cases) scripts[c.host] = {c.script};
  scripts["127.0.4.9"] = {{Respond::Reply, milliseconds(150)}};
  const std::string why = forBothSocketKinds(scripts, [&](Mode mode, EchoResponder&) {
    SocketIcmpEcho echo(mode);
    EchoResult slow;
    std::thread slowCaller([&] { slow = echo.echo({"127.0.4.9", 56, 64, 2000}); });
    for (const auto& c : cases) {
      SCOPED_TRACE(c.host);
      const EchoResult r = echo.echo({c.host, 56, 64, 1500});
      EXPECT_EQ(r.status, EchoStatus::Unreachable) << r.error;
      EXPECT_TRUE(r.noReply());
      EXPECT_EQ(r.error, c.says);
      EXPECT_GE(r.roundTripMs, 1500);
    }
    slowCaller.join();
    EXPECT_EQ(slow.status, EchoStatus::Reply) << slow.error;
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// Each request leaves with its own time to live, also when callers with
// different ones send at the same moment over the one socket.
TEST(SocketIcmpEcho, EachRequestCarriesItsOwnTimeToLive) {
  constexpr int kCallers = 24;
  auto host = [](int c) { return "127.0.5." + std::to_string(c + 1); };
  auto ttl = [](int c) { return c == 0 ? 1 : c == 1 ? 255 : 3 + c * 9; };
  std::map<std::string, std::vector<Script>> scripts;
  for (int c = 0; c < kCallers; ++c) scripts[host(c)] = {{Respond::Reply}};
  const std::string why = forBothSocketKinds(scripts, [&](Mode mode, EchoResponder& responder) {
    SocketIcmpEcho echo(mode);
    std::vector<std::thread> callers;
    std::vector<EchoResult> results(kCallers);
    for (int c = 0; c < kCallers; ++c)
      callers.emplace_back([&, c] {
        for (int r = 0; r < 3; ++r) results[c] = echo.echo({host(c), 16, ttl(c), 2000});
      });
    for (auto& t : callers) t.join();
    std::map<std::string, int> requests;
    for (const auto& seen : responder.requests()) {
      ++requests[seen.to];
      EXPECT_EQ(seen.ttl, ttl(std::stoi(seen.to.substr(8)) - 1)) << seen.to;
    }
    for (int c = 0; c < kCallers; ++c) {
      EXPECT_EQ(results[c].status, EchoStatus::Reply) << host(c) << ": " << results[c].error;
      EXPECT_EQ(requests[host(c)], 3) << host(c);
    }
  });
  if (!why.empty()) GTEST_SKIP() << why;
}

// A raw socket gets a copy of every ICMP packet of the host. Replies to
// another program's pings, arriving while the engine is idle, must not fill
// its queue so that its next reply finds no room.
TEST(SocketIcmpEcho, OtherProgramsPingsDoNotCrowdOutTheEnginesReplies) {
  std::vector<EchoResult> results;
  std::string floodError;
  const std::string why = testing::runInFreshNetns({}, [&] {
    SocketIcmpEcho echo(Mode::Raw);
    results.push_back(echo.echo({"127.0.0.1", 56, 64, 2000}));
    const int other = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (other < 0) {
      floodError = "no raw socket for the other program";
      return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20000; ++i) {
      const auto packet = platform::posix::icmp::echoRequest(0x7e57, static_cast<std::uint16_t>(i), i, 1000);
      sendto(other, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    close(other);
    for (const char* host : {"127.0.0.1", "127.0.0.2"}) results.push_back(echo.echo({host, 56, 64, 2000}));
  });
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(floodError.empty()) << floodError;
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(r.status, EchoStatus::Reply) << r.address << ": " << r.error;
}

// The engine's own failures go to the log when one is given.
TEST(SocketIcmpEcho, SocketsThatCannotBeOpenedAreLogged) {
  platform::sim::RecordingLog log;
  EchoResult first, second;
  const std::string why = testing::runInFreshNetns(kDatagramRefused, [&] {
    SocketIcmpEcho echo(Mode::Datagram, &log);
    first = echo.echo({"127.0.0.1", 56, 64, 500});
    second = echo.echo({"127.0.0.1", 56, 64, 500});
  });
  if (!why.empty()) GTEST_SKIP() << why;
  for (const EchoResult& r : {first, second}) {
    EXPECT_EQ(r.status, EchoStatus::NoService);
    EXPECT_NE(r.error.find("cannot open an ICMP socket"), std::string::npos) << r.error;
  }
  EXPECT_TRUE(log.contains("icmp echo", "cannot open an ICMP socket"));
  EXPECT_EQ(log.entries().size(), 1u) << "the same failure is logged once, not per request";
}

}  // namespace
}  // namespace zavik
