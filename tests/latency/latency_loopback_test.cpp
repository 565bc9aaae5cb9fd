// Both latency tests over real ICMP: loopback addresses answer, a host in a
// namespace of the test's own stays silent, a name under ".invalid" does not
// resolve. No request goes anywhere else.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/latency_batch.h"
#include "catalogue/latency_single.h"
#include "latency/latency_fixture.h"
#include "support/netns.h"
#include "platform/posix/icmp_echo_socket.h"
#include "server/line_scrambler.h"
#include "util/convert.h"

namespace zavik {
namespace {

// Counts the requests per host on their way to the real echo.
class CountingEcho : public platform::IcmpEcho {
 public:
  // The inner echo is held by reference; in the fixture socketEcho is declared before echo, so it
  // is built first and destroyed last.
  explicit CountingEcho(platform::IcmpEcho& inner) : inner_(inner) {}
  platform::EchoResult echo(const platform::EchoRequest& request) override {
    counted(request);
    return inner_.echo(request);
  }
  // Counting happens before the inner echo starts, so count() reports requests sent, not answers
  // received.
  void startEcho(const platform::EchoRequest& request, platform::EchoDone done) override {
    counted(request);
    inner_.startEcho(request, std::move(done));
  }
  // Locked because echoes may be started from other threads while the test reads; operator[]
  // inserts zero for an unseen host, so such a host reads 0.
  int count(const std::string& host) {
    std::lock_guard lock(mutex_);
    return counts_[host];
  }

 private:
  void counted(const platform::EchoRequest& request) {
    std::lock_guard lock(mutex_);
    ++counts_[request.host];
  }
  platform::IcmpEcho& inner_;
  std::mutex mutex_;
  std::map<std::string, int> counts_;
};

struct LatencyLoopbackTest : testing::LatencyFixture {
  platform::posix::SocketIcmpEcho socketEcho;
  CountingEcho echo{socketEcho};
  // The simulated machine of the fixture in every part but the echo, which goes through the
  // counting wrapper to real ICMP sockets.
  platform::Platform real{sim.loop, sim.registry, sim.http, sim.shell, sim.iptables, sim.dns, sim.journal, echo,
      sim.log, sim.identity, sim.dialup, sim.services, sim.resolver, sim.clock, sim.browser, sim.hotkeys};
  Context realCtx{real, sim.ui, session, main};

  void SetUp() override {
    // Each pumping step then moves virtual time on by one batch feed step.
    virtualStepMs = catalogue::LatencyBatch::kFeedStepMs;
    session.langmode = 1;
    // One blocking probe of loopback decides whether the machine allows ICMP sockets; only
    // NoService skips, and any other probe result lets the test run.
    const auto probe = socketEcho.echo({"127.0.0.1", 56, 64, 2000});
    if (probe.status == platform::EchoStatus::NoService)
      GTEST_SKIP() << "no ICMP socket available (needs root, CAP_NET_RAW or net.ipv4.ping_group_range): "
                   << probe.error;
  }
  // A line counts as measured once its delay text parses as an integer; both "NA" and the no-reply
  // text fail to parse.
  bool measured(ui::LineTree::Handle h) { return util::tryToInt(rec(h).delay).has_value(); }
};

TEST_F(LatencyLoopbackTest, BatchMeasuresLoopbackLinesAndLeavesAnUnresolvableNameAlone) {
  catalogue::LatencyBatch batch(realCtx);
  batch.attach();
  selectLine("a");
  const auto one = addLine("a", "127.0.0.1");
  const auto two = addLine("b", "127.0.0.2");
  const auto invalid = addLine("c", "no-such-line.invalid");
  main.btn_speed.click();
  // Waiting for two requests to the unresolvable name shows the batch came back to it, not just a
  // single pass.
  ASSERT_TRUE(pumpUntil([&] { return measured(one) && measured(two) && echo.count("no-such-line.invalid") >= 2; }));
  EXPECT_EQ(rec(invalid).delay, "NA");
  EXPECT_EQ(rec(one).losttimes, 0);
  // The second click stops the feed; the last pump waits until feeding() turns false.
  main.btn_speed.click();
  EXPECT_TRUE(pumpUntil([&] { return !batch.feeding(); }));
}

TEST_F(LatencyLoopbackTest, BatchMarksASilentHostInItsOwnNamespace) {
  testing::SilentHost silent;
  if (!silent.skipReason().empty()) GTEST_SKIP() << silent.skipReason();
  catalogue::LatencyBatch batch(realCtx);
  batch.attach();
  selectLine("a");
  const auto quiet = addLine("quiet", silent.address());
  const auto near = addLine("near", "127.0.0.1");
  main.btn_speed.click();
  // The silent host's echo takes the whole 4000 ms wait.
  ASSERT_TRUE(pumpUntil([&] { return rec(quiet).losttimes >= 1 && measured(near); }));
  // The no-reply text for langmode 1, set in SetUp.
  EXPECT_EQ(rec(quiet).delay, "禁ping");
  // Measured delays sort before the failure text.
  main.btn_speed.click();
  EXPECT_EQ(names(), (std::vector<std::string>{"near", "quiet"}));
  EXPECT_TRUE(pumpUntil([&] { return !batch.feeding(); }));
}

struct SingleOverLoopback : LatencyLoopbackTest {
  ui::SpeedTestForm form;
  catalogue::LatencySingle single{realCtx, form};

  // Builds a one-area catalogue whose only line carries the encoded address plus three more comma
  // fields, selects area and line, then attaches the single test.
  void useLine(const std::string& address) {
    session.vpnlistini =
        util::IniDocument::parse("[华东]\n电信1=" + server::encodelineip(address) + ",98%,1,1\n");
    main.AreaTxt2.setItems({"华东"});
    main.AreaTxt2.setItemIndex(0);
    selectLine("电信1");
    single.attach();
  }
};

TEST_F(SingleOverLoopback, ALoopbackLineAnswersSevenTimes) {
  useLine("127.0.0.9");
  main.cesu.click();
  ASSERT_EQ(form.ListBox1.count(), 7);
  // rfind with position 0 is a prefix check on each listed line.
  for (const auto& line : form.ListBox1.items()) EXPECT_EQ(line.rfind("电信1:  time", 0), 0u) << line;
}

TEST_F(SingleOverLoopback, ASilentHostListsRequestTimedOut) {
  testing::SilentHost silent;
  if (!silent.skipReason().empty()) GTEST_SKIP() << silent.skipReason();
  useLine(silent.address());
  main.cesu.click();
  EXPECT_EQ(form.ListBox1.items(), std::vector<std::string>(7, "Request timed out."));
}

TEST_F(SingleOverLoopback, AnUnresolvableNameEndsAtTheFirstEcho) {
  useLine("no-such-line.invalid");
  main.cesu.click();
  EXPECT_EQ(form.ListBox1.count(), 0);
  // Exactly one request: the series ends at the first echo that does not resolve.
  EXPECT_EQ(echo.count("no-such-line.invalid"), 1);
}

}  // namespace
}  // namespace zavik
