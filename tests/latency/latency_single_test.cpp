// The single test over the simulated echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/latency_single.h"
#include "latency/latency_fixture.h"
#include "server/line_scrambler.h"

namespace zavik {
namespace {

using catalogue::LatencySingle;
using Outcome = platform::sim::SimIcmpEcho::Outcome;
using Lines = std::vector<std::string>;

struct LatencySingleTest : testing::LatencyFixture {
  ui::SpeedTestForm form;
  // form is declared before single, so it exists when single is built with a reference to it.
  LatencySingle single{ctx, form};

  void SetUp() override {
    session.langmode = 1;
    // Three entries: 电信1 with an encoded loopback value, 无值 with an empty value, and ",电信2,备用"
    // whose name starts with a comma.
    session.vpnlistini = util::IniDocument::parse("[华东]\n电信1=" + server::encodelineip("127.0.0.9") +
                                                  ",98%,1,1\n无值=\n,电信2,备用=" + server::encodelineip("127.0.0.10") +
                                                  ",90%,0,1\n");
    main.AreaTxt2.setItems({"华东"});
    main.AreaTxt2.setItemIndex(0);
    selectLine("电信1");
    single.attach();
  }
  const Lines& lines() { return form.ListBox1.items(); }
};

TEST_F(LatencySingleTest, SevenEchoesListedOneLineEach) {
  // Traced: reply 0 lists "time<1 ms"; timeout and unreachable both list "Request timed out.";
  // reply 1000 also lists the timeout text, as replyline treats 1000 ms and more as a timeout.
  sim.icmp.script("127.0.0.9", {Outcome::reply(37), Outcome::reply(0), Outcome::timeout(), Outcome::reply(999),
                                Outcome::reply(1), Outcome::unreachable(), Outcome::reply(1000)});
  main.cesu.click();
  EXPECT_EQ(lines(), (Lines{"电信1:  time=37 ms", "电信1:  time<1 ms", "Request timed out.", "电信1:  time=999 ms",
                            "电信1:  time=1 ms", "Request timed out.", "Request timed out."}));
  const auto requests = sim.icmp.requests();
  ASSERT_EQ(requests.size(), 7u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.host, "127.0.0.9");
    // Every echo of the series uses a 32-byte payload and a 1000 ms timeout.
    EXPECT_EQ(r.payloadBytes, 32);
    EXPECT_EQ(r.timeoutMs, 1000);
  }
  EXPECT_TRUE(main.cesu.enabled());
  EXPECT_TRUE(sim.ui.messages.empty());
}

TEST_F(LatencySingleTest, WindowPlacementCaptionsAndList) {
  struct Case {
    int lang;
    std::string caption, button;
  } cases[] = {{1, "速度测试", "重新测试"},
               {2, "Test Speed", "Retry Test"},
               {3, "速度測試", "重新測試"}};
  // With main at (100, 50) the form is expected at (400, 70), 300 to the right and 20 below.
  ctx.main.setPosition(100, 50);
  sim.icmp.always("127.0.0.9", Outcome::reply(5));
  for (const auto& c : cases) {
    session.langmode = c.lang;
    // The leftover item checks that opening the form clears the list before listing the seven
    // lines.
    form.ListBox1.addItem("left over");
    main.N17.click();
    EXPECT_TRUE(form.visible());
    EXPECT_EQ(form.left(), 400);
    EXPECT_EQ(form.top(), 70);
    EXPECT_EQ(form.caption(), c.caption);
    EXPECT_EQ(form.Button1.caption(), c.button);
    EXPECT_EQ(lines(), Lines(7, "电信1:  time=5 ms")) << c.lang;
    form.close();
    EXPECT_FALSE(form.visible());
  }
  EXPECT_TRUE(sim.ui.modalsShown.empty());  // shown, not run modally
}

TEST_F(LatencySingleTest, TheButtonIsDisabledAndOtherTriggersIgnoredDuringTheSeries) {
  sim.icmp.always("127.0.0.9", Outcome::reply(3));
  bool cesuEnabledMeanwhile = true;
  // Runs while the series processes messages after its first echo.
  sim.loop.post([&] {
    cesuEnabledMeanwhile = main.cesu.enabled();
    main.N17.click();
    form.Button1.click();
  });
  main.cesu.click();
  EXPECT_FALSE(cesuEnabledMeanwhile);
  EXPECT_TRUE(main.cesu.enabled());
  EXPECT_EQ(lines().size(), 7u);
  EXPECT_EQ(sim.icmp.requests().size(), 7u);
}

TEST_F(LatencySingleTest, RetryClearsTheListAndTestsTheCurrentLineAgain) {
  // Only the first seven outcomes are replies, so the retry, which clears the list first, lists
  // timeouts only; 14 requests show both series ran in full.
  sim.icmp.script("127.0.0.9", {Outcome::reply(2), Outcome::reply(2), Outcome::reply(2), Outcome::reply(2),
                                Outcome::reply(2), Outcome::reply(2), Outcome::reply(2), Outcome::timeout()});
  main.cesu.click();
  form.Button1.click();
  EXPECT_EQ(lines(), Lines(7, "Request timed out."));
  EXPECT_EQ(sim.icmp.requests().size(), 14u);
}

TEST_F(LatencySingleTest, AnErrorEndsTheSeriesWithoutALine) {
  struct Case {
    std::vector<Outcome> script;
    Lines listed;
  } cases[] = {
      {{Outcome::unresolved()}, {}},
      {{Outcome::reply(4), Outcome::timeout(), Outcome::noService()}, {"电信1:  time=4 ms", "Request timed out."}},
  };
  // An error outcome is sent but never listed and ends the series, hence one request more than the
  // listed lines; unresolved ends at once, noService after two lines.
  for (const auto& c : cases) {
    sim.icmp.script("127.0.0.9", c.script);
    const std::size_t before = sim.icmp.requests().size();
    main.cesu.click();
    EXPECT_EQ(lines(), c.listed);
    EXPECT_EQ(sim.icmp.requests().size() - before, c.listed.size() + 1);
    EXPECT_TRUE(main.cesu.enabled());
  }
}

TEST_F(LatencySingleTest, TheLabelIsTheFirstPieceOfANameWithCommas) {
  // The label is the first non-empty piece, 电信2, while the address comes from that entry's value.
  selectLine(",电信2,备用");
  sim.icmp.always("127.0.0.10", Outcome::reply(12));
  main.cesu.click();
  EXPECT_EQ(lines(), Lines(7, "电信2:  time=12 ms"));
}

TEST_F(LatencySingleTest, NoCurrentLineMovesTheFocusAndSendsNothing) {
  // A blank, whitespace-only or placeholder line text each counts as no current line.
  for (const std::string line : {"", "   ", "请选择服务器", "[选择服务器]"}) {
    selectLine(line);
    sim.ui.focused.clear();
    main.cesu.click();
    EXPECT_EQ(sim.ui.focused, "IPAddrTxt") << line;
  }
  EXPECT_TRUE(sim.icmp.requests().empty());
  EXPECT_FALSE(form.visible());
}

TEST_F(LatencySingleTest, ALineWithoutCatalogueValueShowsTheErrorMessage) {
  struct Case {
    int lang;
    std::string text;
  } cases[] = {{1, "发生错误，请关闭程序再重新运行"},
               {2, "Error occurred, please close the program to run"},
               {3, "發生錯誤，請關閉程序再重新運行"}};
  // 无值 has an empty catalogue value, which shows a plain message without an icon in each language.
  selectLine("无值");
  for (const auto& c : cases) {
    session.langmode = c.lang;
    sim.ui.messages.clear();
    main.cesu.click();
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.text);
    EXPECT_EQ(sim.ui.messages[0].icon, ui::MsgIcon::None);
  }
  EXPECT_TRUE(sim.icmp.requests().empty());
  EXPECT_FALSE(form.visible());
}

// The line combo can lose its text while the series processes messages.
TEST_F(LatencySingleTest, AnEmptyLabelIsReportedAndTheLineStillListed) {
  struct Case {
    int lang;
    std::string text;
  } cases[] = {{1, "发生错误，请关闭程序再重新运行"}, {2, "The error occurred, please retry"}};
  for (const auto& c : cases) {
    session.langmode = c.lang;
    sim.ui.messages.clear();
    form.ListBox1.clear();
    // Index -1 leaves the combo without text, so the reply handler, called directly here, finds an
    // empty label; langmode 2 shows a different text than the catalogue error.
    main.IPAddrTxt.setItemIndex(-1);
    single.ICMPReply({platform::EchoStatus::Reply, 8, "127.0.0.9", {}});
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.text);
    EXPECT_EQ(lines(), Lines{":  time=8 ms"});
  }
}

}  // namespace
}  // namespace zavik
