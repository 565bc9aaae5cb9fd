// The socket ICMP echo against loopback addresses and namespaces of the
// test's own. No request goes anywhere else.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <string>
#include <thread>
#include <vector>

#include "latency/netns.h"
#include "platform/posix/icmp_echo_socket.h"

namespace zavik {
namespace {

using platform::EchoRequest;
using platform::EchoResult;
using platform::EchoStatus;
using platform::posix::SocketIcmpEcho;
using Mode = SocketIcmpEcho::Mode;

bool rawSocketsAllowed() {
  const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

const std::vector<testing::Sysctl> kDatagramAllowed = {{"net/ipv4/ping_group_range", "0 2147483647"}};
const std::vector<testing::Sysctl> kDatagramRefused = {{"net/ipv4/ping_group_range", "1 0"}};
const std::vector<testing::Sysctl> kSilent = {{"net/ipv4/icmp_echo_ignore_all", "1"}};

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
  EchoResult r;
  const std::string why = testing::runInFreshNetns({}, [&] {
    r = SocketIcmpEcho(Mode::Raw).echo({"198.18.0.9", 56, 64, 300});
  });
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(r.status, EchoStatus::Unreachable) << r.error;
  EXPECT_TRUE(r.noReply());
  EXPECT_GE(r.roundTripMs, 300);
}

TEST(SocketIcmpEcho, SilentHostBehindAVethPairTimesOut) {
  testing::SilentHost host;
  if (!host.skipReason().empty()) GTEST_SKIP() << host.skipReason();
  const EchoResult r = SocketIcmpEcho().echo({host.address(), 56, 64, 500});
  EXPECT_EQ(r.status, EchoStatus::TimedOut) << r.error;
  EXPECT_GE(r.roundTripMs, 500);
}

}  // namespace
}  // namespace zavik
