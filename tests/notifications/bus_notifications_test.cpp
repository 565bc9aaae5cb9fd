// The desktop-notification backend against a stand-in notification service
// on a bus of the test's own: the exact Notify call, replacing the last
// notice, and the answers that send the caller to its own pop-up (no bus, no
// service, a refusal, a service that never answers, a notice that cannot be
// sent).
#include "platform/posix/bus_notifications.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "support/private_bus.h"
#include "support/stand_in_service.h"

namespace zavik::testing_bus {
namespace {

using platform::DesktopNotice;
using platform::NoticeImage;
using platform::posix::BusNotifications;

// One Notify call as the service read it.
struct NotifyCall {
  std::string appName;
  std::uint32_t replacesId = 0;
  std::string icon, title, body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> stringHints;
  std::vector<std::int32_t> imageHeader;  // width, height, stride, alpha, bits, channels
  std::vector<std::uint8_t> imagePixels;
  // Set only when an image-data hint of the (iiibiiay) shape arrived, so a notice sent without an
  // image can be told apart from one whose header and pixels are empty.
  bool hasImage = false;
  std::int32_t expireTimeout = 0;
};

// Reads the Notify arguments in bus order: app name, replaces id, icon, title and body (susss),
// then the actions array, then the hints dictionary, then the timeout. String hints are kept by
// key, image-data is unpacked into header and pixels, and any other hint is skipped so the read
// position lands on the next entry.
NotifyCall readNotify(sd_bus_message* m) {
  NotifyCall c;
  const char *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
  sd_bus_message_read(m, "susss", &app, &c.replacesId, &icon, &title, &body);
  // The pointers from sd_bus_message_read point into the message, so they are copied into owned
  // strings here.
  c.appName = app, c.icon = icon, c.title = title, c.body = body;
  sd_bus_message_enter_container(m, 'a', "s");
  // The read returns 0 after the last element, which ends the loop before the array is left.
  for (const char* action = nullptr; sd_bus_message_read(m, "s", &action) > 0;) c.actions.push_back(action);
  sd_bus_message_exit_container(m);
  sd_bus_message_enter_container(m, 'a', "{sv}");
  // Each dictionary entry is entered as an 'e' container of signature sv, and entering returns 0
  // once no entries remain.
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(m, "s", &key);
    const char* contents = nullptr;
    // On a variant, contents receives the inner signature, which then decides how the value is
    // read.
    sd_bus_message_peek_type(m, nullptr, &contents);
    // Every string-valued hint is kept whatever its key, so the first test's exact map of one
    // desktop-entry hint also proves that no other string hint was sent.
    if (std::string_view(contents) == "s") {
      const char* value = nullptr;
      sd_bus_message_read(m, "v", "s", &value);
      c.stringHints[key] = value;
    } else if (std::string_view(key) == "image-data" && std::string_view(contents) == "(iiibiiay)") {
      c.hasImage = true;
      std::int32_t w, h, stride, bits, channels;
      // sd-bus reads the 'b' type into an int, not a bool.
      int alpha;
      sd_bus_message_enter_container(m, 'v', "(iiibiiay)");
      sd_bus_message_enter_container(m, 'r', "iiibiiay");
      // Header order is width, height, stride, has-alpha, bits per sample and channels. For a 3×2
      // RGBA image the stride is 3 pixels × 4 bytes = 12, giving the expected 3, 2, 12, 1, 8, 4.
      sd_bus_message_read(m, "iiibii", &w, &h, &stride, &alpha, &bits, &channels);
      c.imageHeader = {w, h, stride, alpha, bits, channels};
      const void* data = nullptr;
      std::size_t size = 0;
      sd_bus_message_read_array(m, 'y', &data, &size);
      c.imagePixels.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
      // The struct is left first and then the variant, matching the two enters above; the entry
      // itself is left after the if.
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
    } else {
      // Skipping consumes the whole variant, so the exit below leaves the entry at its end.
      sd_bus_message_skip(m, "v");
    }
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  sd_bus_message_read(m, "i", &c.expireTimeout);
  return c;
}

// A notification service that answers Notify with ids from 41 up, or
// refuses, or never answers.
struct StandInNotifications {
  enum class Mode { answer, refuse, silent } mode = Mode::answer;
  std::mutex mutex;
  std::vector<NotifyCall> notices;
  // The first answered Notify gets 41, which is why the second call in the first test must carry
  // replaces id 41.
  std::uint32_t nextId = 41;
  StandInService service;

  explicit StandInNotifications(const std::string& address, Mode m = Mode::answer)
      : mode(m), service(address, "org.freedesktop.Notifications", [this](sd_bus_message* call) {
          // Returning 0 leaves any call other than Notify to whatever else handles it.
          if (!sd_bus_message_is_method_call(call, "org.freedesktop.Notifications", "Notify")) {
            return 0;
          }
          std::lock_guard lock(mutex);
          // The call is recorded before any reply, so refused and silent calls still show up in
          // received().
          notices.push_back(readNotify(call));
          // Silent mode sends no reply at all, so the sender can only give up waiting.
          if (mode == Mode::refuse)
            sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.AccessDenied", "notices are off");
          else if (mode == Mode::answer)
            sd_bus_reply_method_return(call, "u", nextId++);
          // Returning 1 marks the call as handled in every mode, including when no reply was sent.
          return 1;
        }) {}
  // Returns a copy taken under the lock, so the caller can keep it while further calls arrive.
  std::vector<NotifyCall> received() {
    std::lock_guard lock(mutex);
    return notices;
  }
};

DesktopNotice sampleNotice() {
  DesktopNotice n;
  n.appName = "Zavik";
  n.iconName = "net.zavik.Client";
  n.desktopEntry = "net.zavik.Client";
  n.title = "线路已连接";
  // The <, > and & must arrive escaped as &lt;, &gt; and &amp;, while the newline passes through
  // unchanged.
  n.text = "华东电信 <3> & 上海\nping 23 ms";
  n.timeoutMs = 3500;
  return n;
}

struct BusNotificationsTest : ::testing::Test {
  PrivateBus bus;
  void SetUp() override {
    // When the private bus gives a reason it cannot run, each test in this fixture is skipped
    // rather than failed.
    if (!bus.skipReason().empty()) GTEST_SKIP() << bus.skipReason();
  }
};

TEST_F(BusNotificationsTest, NotifyCarriesTheNoticeAndReplacesTheLastOne) {
  StandInNotifications service(bus.address());
  ASSERT_TRUE(service.service.ready());
  BusNotifications notices(bus.address());
  DesktopNotice notice = sampleNotice();
  // 3 × 2 pixels × 4 bytes = 24 bytes, which matches the size, so this image is sent.
  notice.image = NoticeImage{3, 2, std::vector<std::uint8_t>(3 * 2 * 4)};
  // Multiplying by 7 gives distinct bytes, so a reordering of the pixels would fail the
  // comparison.
  for (std::size_t i = 0; i < notice.image.rgba.size(); ++i) notice.image.rgba[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(notices.show(notice)) << notices.lastError();
  DesktopNotice second = sampleNotice();
  second.title = "Update";
  second.text = "plain";
  second.timeoutMs = -1;
  // With no desktop entry, no desktop-entry hint goes out; the empty stringHints check below
  // relies on this.
  second.desktopEntry.clear();
  ASSERT_TRUE(notices.show(second)) << notices.lastError();

  const auto calls = service.received();
  ASSERT_EQ(calls.size(), 2u);
  const NotifyCall& first = calls[0];
  EXPECT_EQ(first.appName, "Zavik");
  // The first notice has nothing to replace, so it is sent with id 0.
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_EQ(first.icon, "net.zavik.Client");
  EXPECT_EQ(first.title, "线路已连接");
  EXPECT_EQ(first.body, "华东电信 &lt;3&gt; &amp; 上海\nping 23 ms");
  EXPECT_TRUE(first.actions.empty());
  EXPECT_EQ(first.stringHints, (std::map<std::string, std::string>{{"desktop-entry", "net.zavik.Client"}}));
  ASSERT_TRUE(first.hasImage);
  EXPECT_EQ(first.imageHeader, (std::vector<std::int32_t>{3, 2, 12, 1, 8, 4}));
  EXPECT_EQ(first.imagePixels, notice.image.rgba);
  EXPECT_EQ(first.expireTimeout, 3500);
  // The second replaces the first, by the id the service gave it.
  EXPECT_EQ(calls[1].replacesId, 41u);
  EXPECT_EQ(calls[1].body, "plain");
  EXPECT_TRUE(calls[1].stringHints.empty());
  EXPECT_FALSE(calls[1].hasImage);
  EXPECT_EQ(calls[1].expireTimeout, -1);
}

TEST_F(BusNotificationsTest, PixelsThatDoNotMatchTheSizeAreLeftOut) {
  StandInNotifications service(bus.address());
  ASSERT_TRUE(service.service.ready());
  BusNotifications notices(bus.address());
  // All three images are unusable: 4×4 needs 64 bytes but holds 10, the width is negative, and the
  // last has no size and no pixels. Each notice is still sent, only without image-data.
  for (const NoticeImage& image : {NoticeImage{4, 4, std::vector<std::uint8_t>(10)},
                                   NoticeImage{-2, 3, std::vector<std::uint8_t>(24)},
                                   NoticeImage{0, 0, {}}}) {
    DesktopNotice notice = sampleNotice();
    notice.image = image;
    ASSERT_TRUE(notices.show(notice)) << notices.lastError();
    // back() is the call this iteration's show just sent.
    EXPECT_FALSE(service.received().back().hasImage);
  }
}

// Each of these leaves the notice to the caller's own pop-up.
TEST_F(BusNotificationsTest, NoBusNoServiceRefusalSilenceOrBadTextShowNothing) {
  struct Case {
    const char* name;
    std::optional<StandInNotifications::Mode> service;  // nothing: no service on the bus
    std::string address;                               // "": the test's bus
    std::string title = "线路已连接";
    std::string why;
  } cases[] = {
      {"no session bus", std::nullopt, "unix:path=/nonexistent-bus/socket", "线路已连接", "no session bus answers"},
      {"no service", std::nullopt, "", "线路已连接", "org.freedesktop.Notifications"},
      {"a refusal", StandInNotifications::Mode::refuse, "", "线路已连接", "notices are off"},
      {"no answer", StandInNotifications::Mode::silent, "", "线路已连接", ""},
      {"a title that is not UTF-8", StandInNotifications::Mode::answer, "", "\xff\xfe", "cannot be built"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<StandInNotifications> service;
    if (c.service) {
      service.emplace(bus.address(), *c.service);
      ASSERT_TRUE(service->service.ready());
    }
    // All cases use the same 300 ms argument. In the silent case the service never replies, and
    // show is still expected to return false.
    BusNotifications notices(c.address.empty() ? bus.address() : c.address, std::chrono::milliseconds(300));
    DesktopNotice notice = sampleNotice();
    notice.title = c.title;
    EXPECT_FALSE(notices.show(notice));
    // The silent case has an empty why, which any error text contains, so that case checks only
    // that show failed.
    EXPECT_NE(notices.lastError().find(c.why), std::string::npos) << notices.lastError();
    // A title that cannot be built into a message must never reach the service.
    if (service && c.why == "cannot be built") {
      EXPECT_TRUE(service->received().empty());
    }
  }
  // An empty address fails with exactly this text, not merely a text that contains it.
  BusNotifications none("", std::chrono::milliseconds(300));
  EXPECT_FALSE(none.show(sampleNotice()));
  EXPECT_EQ(none.lastError(), "no session bus");
}

}  // namespace
}  // namespace zavik::testing_bus
