// The X11 hotkey against a real X server: xdotool presses keys through the
// XTEST extension as a keyboard would. It grabs keys of the whole display,
// so it runs only under xvfb-run (ctest's gui.X11HotkeysUnderXvfb sets
// ZAVIK_X11_HOTKEY_TEST) and skips itself, saying why, anywhere else.
#include "gui/qt/x11_hotkeys.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <vector>

namespace zavik::gui {
namespace {

constexpr std::uint16_t kF8 = 119, kF9 = 120, kEnd = 35;

struct X11HotkeysTest : ::testing::Test {
  std::vector<int> presses;

  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("ZAVIK_X11_HOTKEY_TEST"))
      GTEST_SKIP() << "grabs keys of the X display: runs under xvfb-run only (ctest -R gui.X11HotkeysUnderXvfb)";
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X display: xvfb-run is missing";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
      GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh gui)";
  }

  static void xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  static void key(const char* name) { xdotool({QStringLiteral("key"), QString::fromLatin1(name)}); }

  // Waits until `count` presses have arrived (X delivers in order).
  bool arrived(std::size_t count) {
    return QTest::qWaitFor([&] { return presses.size() >= count; }, 5000);
  }
  void listen(X11Hotkeys& hotkeys) {
    hotkeys.setHandler([this](int id) { presses.push_back(id); });
  }
};

TEST_F(X11HotkeysTest, AGrabbedKeyReachesTheHandlerWithAndWithoutTheLockKeys) {
  X11Hotkeys hotkeys{std::string()};
  ASSERT_TRUE(hotkeys.available());
  listen(hotkeys);
  ASSERT_TRUE(hotkeys.registerKey(1, kF8));
  ASSERT_TRUE(hotkeys.registerKey(2, kF9));
  key("F8");
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(presses, std::vector<int>{1});
  // Num Lock on, then Caps Lock on as well.
  key("Num_Lock");
  key("F8");
  key("Caps_Lock");
  key("F8");
  key("Caps_Lock");
  key("Num_Lock");
  ASSERT_TRUE(arrived(3));
  EXPECT_EQ(presses, (std::vector<int>{1, 1, 1}));
  // Released: F8 goes elsewhere; F9, pressed after it, shows F8 had its turn.
  hotkeys.release(1);
  key("F8");
  key("F9");
  ASSERT_TRUE(arrived(4));
  EXPECT_EQ(presses, (std::vector<int>{1, 1, 1, 2}));
}

TEST_F(X11HotkeysTest, AKeyAnotherClientHoldsIsRefusedUntilItGoesBack) {
  X11Hotkeys other{std::string()};
  X11Hotkeys hotkeys{std::string()};
  ASSERT_TRUE(other.registerKey(7, kEnd));
  EXPECT_FALSE(hotkeys.registerKey(1, kEnd));
  // The refused grab left nothing behind: the key is still the other's only.
  other.release(7);
  EXPECT_TRUE(hotkeys.registerKey(1, kEnd));
  // One key per id; keys the backend does not know are refused.
  EXPECT_FALSE(hotkeys.registerKey(1, kF8));
  EXPECT_FALSE(hotkeys.registerKey(3, 65));
}

TEST(X11HotkeysWithoutDisplay, NothingCanBeGrabbed) {
  for (const std::optional<std::string>& display : {std::optional<std::string>(), std::optional<std::string>(":9999")}) {
    X11Hotkeys hotkeys{display};
    EXPECT_FALSE(hotkeys.available());
    EXPECT_FALSE(hotkeys.registerKey(1, kF8));
    hotkeys.release(1);
  }
}

}  // namespace
}  // namespace zavik::gui
