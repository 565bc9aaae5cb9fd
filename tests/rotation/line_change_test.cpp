// The automatic and the one-click line change on the whole client: their
// rhythm, the next-line rule, the one-click lock, the settings that switch
// them off, and requests that arrive while a change runs.
#include "rotation/rotation_fixture.h"

namespace zavik::testing {
namespace {

constexpr const char* kReady = "正在准备连接下一条线路";
constexpr const char* kLockText = "你更换IP太频繁了，别累坏了，请稍等一下即可";

TEST_F(RotationTest, AutomaticChangeEvery40sWalksDownTheTreeAndWrapsToTheFirstLine) {
  loginAndWatch();
  automaticChange(false);
  const std::int64_t t0 = sim.loop.nowMs();
  connectRow("上海电信2");
  EXPECT_TRUE(m().autochangeline.enabled());
  EXPECT_EQ(m().autochangeline.interval(), 40000);
  sim.loop.advance(kLinkUpMs);
  ASSERT_TRUE(s().connected);
  // Each tick: 1 s, the disconnect, the next line, 2 s, its dial. The
  // change's connect leaves the timer's rhythm alone. The area holds four
  // lines; after the last one comes the first.
  sim.loop.advance(120000 - kLinkUpMs + 3000 + 1);
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"127.0.0.12", t0},
      {"127.0.0.13", t0 + 43000},
      {"127.0.0.14", t0 + 83000},
      {"127.0.0.11", t0 + 123000},
  };
  EXPECT_EQ(dials(), expected);
  expectCurrentLine("上海电信1");
  EXPECT_TRUE(sawCaption(kReady));
  EXPECT_EQ(sim.dialup.openHandles(), 1u);  // every earlier link was hung up
  EXPECT_TRUE(m().autochangeline.enabled());
  // The user's disconnect ends the rotation.
  m().btn_disconn.click();
  EXPECT_FALSE(m().autochangeline.enabled());
  sim.loop.advance(120000);
  EXPECT_EQ(dialCount(), expected.size());
  expectMachineRestored();
}

TEST_F(RotationTest, ATreeWithOneLineReconnectsThatLine) {
  loginAndWatch();
  automaticChange(false);
  m().linenametxt.setText("杭州");
  m().linenamesearch.click();
  ASSERT_EQ(m().vt1.rowCount(), 1u);
  const std::int64_t t0 = sim.loop.nowMs();
  connectRow("杭州电信");
  sim.loop.advance(43000);
  const std::vector<std::pair<std::string, std::int64_t>> expected = {{"127.0.0.13", t0},
                                                                      {"127.0.0.13", t0 + 43000}};
  EXPECT_EQ(dials(), expected);
  expectCurrentLine("杭州电信");
}

TEST_F(RotationTest, AclcheckTurnedOffWhileConnectedLeavesTheTimerIdleUntilTheUserDisconnects) {
  loginAndWatch();
  automaticChange(false);
  connectedTo("上海电信1");
  s().aclcheck = "1";
  captions.clear();
  sim.loop.advance(200000);
  EXPECT_TRUE(m().autochangeline.enabled());
  EXPECT_EQ(dialCount(), 1u);
  EXPECT_TRUE(s().connected);
  EXPECT_FALSE(sawCaption(kReady));
  m().btn_disconn.click();
  EXPECT_FALSE(m().autochangeline.enabled());
}

TEST_F(RotationTest, OneClickChangeStartsFromTheFocusedLineAndLocksFurtherRequestsFor27s) {
  loginAndWatch();
  oneClickChange(false);
  connectedTo("上海电信1");
  // Another row than the dialled one has the focus (the tree is disabled
  // while connected, but its focus is the program's to move): the change
  // starts there.
  m().vt1.setFocused(row("杭州电信"));
  const std::int64_t clicked = sim.loop.nowMs();
  m().onechangeline.click();
  ASSERT_EQ(dialCount(), 2u);
  EXPECT_EQ(dials()[1], std::make_pair(std::string("127.0.0.14"), clicked + 4000));
  expectCurrentLine("南京电信");
  EXPECT_TRUE(sawCaption(kReady));
  EXPECT_TRUE(m().onechangetime.enabled());
  sim.loop.advance(kLinkUpMs);
  EXPECT_TRUE(s().connected);

  // A second request within the lock: the message, nothing else.
  m().onechangeline.click();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, kLockText);
  EXPECT_EQ(sim.ui.messages[0].caption, client->context().applicationTitle);
  EXPECT_EQ(sim.ui.messages[0].icon, ui::MsgIcon::Warning);
  EXPECT_EQ(dialCount(), 2u);
  EXPECT_TRUE(s().connected);

  // The lock: the 15 s interval plus the 12 s its handler waits.
  std::int64_t unlockedAt = 0;
  m().onechangetime.setObserver([&] {
    if (!m().onechangetime.enabled()) unlockedAt = sim.loop.nowMs();
  });
  sim.loop.advance(30000);
  EXPECT_EQ(unlockedAt, clicked + 4000 + 27000);
  m().onechangeline.click();
  EXPECT_EQ(sim.ui.messages.size(), 1u);
  ASSERT_EQ(dialCount(), 3u);
  EXPECT_EQ(dials()[2].first, "127.0.0.11");  // after the last line, the first
}

TEST_F(RotationTest, WithTheHotkeySwitchedOffAPressOnlyStartsTheLock) {
  loginAndWatch();
  s().shortcutkeycheck = "1";
  connectedTo("上海电信1");
  rotation().SetHotKeyClick(kEnd);
  ASSERT_TRUE(sim.hotkeys.press(kEnd));
  sim.loop.processMessages();
  EXPECT_TRUE(m().onechangetime.enabled());
  EXPECT_EQ(dialCount(), 1u);
  EXPECT_TRUE(s().connected);
  EXPECT_FALSE(sawCaption(kReady));
  // Within the lock the press brings the message.
  ASSERT_TRUE(sim.hotkeys.press(kEnd));
  sim.loop.processMessages();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, kLockText);
}

// A request that arrives during a change's waits is dropped: no second
// change inside the first, no lock, no message.
struct RequestDuringChange : RotationTest {
  // oneClickFirst: a one-click change runs and the automatic tick falls due
  // in its first wait; else the automatic change runs and the hotkey is
  // pressed in its first wait.
  void run(bool oneClickFirst) {
    loginAndWatch();
    automaticChange(false);
    oneClickChange(false);
    rotation().SetHotKeyClick(kF8);
    const std::int64_t t0 = sim.loop.nowMs();
    connectedTo("上海电信1");
    if (oneClickFirst) {
      sim.loop.advance(38500 - kLinkUpMs);
      m().onechangeline.click();
    } else {
      m().statuslabel.setObserver([this] {
        if (m().statuslabel.caption() == kReady) sim.hotkeys.press(kF8);
      });
      sim.loop.advance(40000 - kLinkUpMs);
    }
    sim.loop.advance(1000);
    const std::int64_t changedAt = oneClickFirst ? t0 + 38500 + 4000 : t0 + 43000;
    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"127.0.0.11", t0},
                                                                        {"127.0.0.12", changedAt}};
    EXPECT_EQ(dials(), expected);
    EXPECT_EQ(m().onechangetime.enabled(), oneClickFirst);
    EXPECT_TRUE(sim.ui.messages.empty());
    EXPECT_FALSE(rotation().changing());
  }
};

TEST_F(RequestDuringChange, ATimerTickDuringAOneClickChange) { run(true); }

TEST_F(RequestDuringChange, AHotkeyPressDuringAnAutomaticChange) { run(false); }

// 停止加速 pressed while a change waits with the link still up ends the
// change there: the window stays idle and nothing is dialled.
struct StopDuringChange : RotationTest {
  void run(bool oneClick) {
    loginAndWatch();
    automaticChange(false);
    oneClickChange(true);
    connectedTo("上海电信1");
    m().statuslabel.setObserver([this] {
      if (m().statuslabel.caption() == kReady) sim.loop.post([this] { m().btn_disconn.click(); });
    });
    if (oneClick)
      m().onechangeline.click();
    else
      sim.loop.advance(40000 - kLinkUpMs);
    sim.loop.advance(60000);
    EXPECT_EQ(dialCount(), 1u);
    expectIdle();
    EXPECT_EQ(m().statuslabel.caption(), "连接已经断开");
    EXPECT_FALSE(m().autochangeline.enabled());
    EXPECT_FALSE(m().onechangetime.enabled());
    EXPECT_FALSE(rotation().changing());
    expectMachineRestored();
  }
};

TEST_F(StopDuringChange, InTheWaitOfAnAutomaticChange) { run(false); }

TEST_F(StopDuringChange, InTheWaitOfAOneClickChange) { run(true); }

// Closing the program while a change waits ends the change there: nothing
// is dialled after the exit teardown.
TEST_F(RotationTest, AnExitDuringAChangeEndsTheChange) {
  loginAndWatch();
  automaticChange(false);
  connectedTo("上海电信1");
  m().statuslabel.setObserver([this] {
    if (m().statuslabel.caption() == kReady) m().N7.click();
  });
  sim.loop.advance(40000);
  EXPECT_TRUE(client->app().terminated());
  EXPECT_EQ(dialCount(), 1u);
  EXPECT_EQ(sim.dialup.openHandles(), 0u);
  EXPECT_FALSE(rotation().changing());
}

// The same for the change after a failed dial: its kick waits a second
// first, and an exit then leaves the timer off and dials nothing.
TEST_F(RotationTest, AnExitDuringTheKickAfterAFailedDialEndsIt) {
  loginAndWatch();
  automaticChange(false);
  sim.dialup.script("127.0.0.11", SimDialUp::Script::failAfter(1500, 691));
  connectRow("上海电信1");
  m().statuslabel.setObserver([this] {
    if (m().statuslabel.caption().starts_with("错误：691")) sim.loop.post([this] { m().N7.click(); });
  });
  sim.loop.advance(5000);
  EXPECT_TRUE(client->app().terminated());
  EXPECT_EQ(dialCount(), 1u);
  EXPECT_FALSE(m().autochangeline.enabled());
  EXPECT_FALSE(sawCaption(kReady));
}

}  // namespace
}  // namespace zavik::testing
