// The browser cleaning of a line change: what goes (cookie files, URL-cache
// entries, the session) and how a failure of any step ends the change:
// after the disconnect for the automatic change, before it for the
// one-click change.
#include "rotation/rotation_fixture.h"

namespace zavik::testing {
namespace {

using platform::kUrlCacheInsufficientBuffer;
using platform::sim::SimBrowserCache;

TEST_F(RotationTest, CleaningDeletesTheCookieFilesAndEveryCacheEntryNotInUse) {
  loginAndWatch();
  automaticChange(true);
  connectRow("上海电信1");
  sim.loop.advance(40000 + 4000);
  EXPECT_EQ(sim.browser.sessionsEnded, 1);
  EXPECT_EQ(sim.browser.deletedPatterns,
            std::vector<std::string>{"C:\\Users\\player\\AppData\\Roaming\\Microsoft\\Windows\\Cookies\\*.txt"});
  EXPECT_EQ(sim.browser.cookieFiles(), std::vector<std::string>{"index.dat"});
  ASSERT_EQ(sim.browser.urlCache.size(), 1u);
  EXPECT_EQ(sim.browser.urlCache[0].url, "http://news.game.example.cn/patch/2026-01.htm");
  EXPECT_TRUE(sawCaption("正在清理缓存和cookies"));
  // Cleaning takes a second more: the next line is dialled 4 s after the tick.
  ASSERT_EQ(dialCount(), 2u);
  EXPECT_EQ(dials()[1].first, "127.0.0.12");
  EXPECT_EQ(dials()[1].second - dials()[0].second, 44000);
}

TEST_F(RotationTest, ClearurlcacheEndsOnlyAtTheEndOfTheList) {
  login();
  const struct Case {
    const char* name;
    std::vector<SimBrowserCache::CacheEntry> cache;
    std::optional<SimBrowserCache::EnumerationFailure> failure;
    bool ok;
    std::size_t left;
  } cases[] = {
      {"empty cache", {}, std::nullopt, true, 0},
      {"three entries", {{"http://a/", 10}, {"http://b/", 20}, {"http://c/", 30}}, std::nullopt, true, 0},
      {"cannot start", {{"http://a/", 10}}, SimBrowserCache::EnumerationFailure{0, 6}, false, 1},
      {"fails midway", {{"http://a/", 10}, {"http://b/", 20}, {"http://c/", 30}},
       SimBrowserCache::EnumerationFailure{2, 87}, false, 1},
      {"buffer error reaches the caller", {{"http://a/", 10}, {"http://b/", 20}},
       SimBrowserCache::EnumerationFailure{1, kUrlCacheInsufficientBuffer}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.browser.urlCache = c.cache;
    sim.browser.inUse.clear();
    sim.browser.enumerationFailure = c.failure;
    EXPECT_EQ(rotation().clearurlcache(), c.ok);
    EXPECT_EQ(sim.browser.urlCache.size(), c.left);
  }
}

// The demo browser again, without scripted failures.
void refurnish(SimBrowserCache& b) {
  b.refuseEndSession = false;
  b.failFileDeletion = false;
  b.enumerationFailure.reset();
  b.setCookiesFolder(SimBrowserCache::kCookiesFolder);
  b.files.clear();
  platform::sim::furnishDemoBrowser(b);
}

struct CleaningFailure {
  const char* name;
  void (*script)(SimBrowserCache&);
};
const CleaningFailure kFailures[] = {
    {"session not ended", [](SimBrowserCache& b) { b.refuseEndSession = true; }},
    {"no cookies folder", [](SimBrowserCache& b) { b.setCookiesFolder(std::nullopt); }},
    {"cookie files stay", [](SimBrowserCache& b) { b.failFileDeletion = true; }},
    {"cache enumeration fails", [](SimBrowserCache& b) { b.enumerationFailure = {{1, 1117}}; }},
};

TEST_F(RotationTest, AFailedCleaningEndsTheAutomaticChangeAfterItsDisconnect) {
  loginAndWatch();
  automaticChange(true);
  for (const CleaningFailure& f : kFailures) {
    SCOPED_TRACE(f.name);
    refurnish(sim.browser);
    f.script(sim.browser);
    const std::size_t before = dialCount();
    connectedTo("上海电信1");
    // The tick 40 s after the connect, and well past the change's waits.
    sim.loop.advance(40000 - kLinkUpMs + 10000);
    EXPECT_EQ(dialCount(), before + 1);  // no reconnect
    EXPECT_FALSE(s().connected);
    EXPECT_EQ(sim.dialup.openHandles(), 0u);
    EXPECT_FALSE(rotation().changing());
    // The user's disconnect (the button is idle already) stops the rotation.
    engine().btn_disconnClick();
    expectMachineRestored();
  }
}

TEST_F(RotationTest, AFailedCleaningEndsTheOneClickChangeBeforeItsDisconnect) {
  loginAndWatch();
  oneClickChange(true);
  connectedTo("上海电信1");
  for (const CleaningFailure& f : kFailures) {
    SCOPED_TRACE(f.name);
    refurnish(sim.browser);
    f.script(sim.browser);
    m().onechangeline.click();
    sim.loop.advance(5000);
    EXPECT_EQ(dialCount(), 1u);
    EXPECT_TRUE(s().connected);
    EXPECT_EQ(s().curlinenode, row("上海电信1"));
    EXPECT_FALSE(m().onechangetime.enabled());  // no lock
    EXPECT_TRUE(sim.ui.messages.empty());
  }
}

}  // namespace
}  // namespace zavik::testing
