// The line-change hotkey through the desktop portal's global shortcuts,
// against a stand-in portal on a private message bus (a dbus-daemon of the
// test's own): the exact calls, a press reaching the line change, the
// rebinding at the settings' OK and the release at the exit, a refusal, and
// the choice of backend per desktop.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/qt/hotkey_backend.h"
#include "gui/qt/portal_hotkeys.h"
#include "gui/qt/settings_view.h"
#include "gui/qt/x11_hotkeys.h"
#include "gui_client.h"
#include "session/registry_keys.h"

namespace zavik::gui::testing {
namespace {

// The portal's object path; it is registered with SubPath, so calls addressed to the request and
// session paths beneath it, such as a session's Close, reach handleMessage too.
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A message bus of the test's own: dbus-daemon with the session policy on a
// socket in a temporary folder.
class PrivateBus {
 public:
  // Runs dbus-daemon in the foreground with its socket inside dir_; --print-address=1 makes it
  // write the bus address on its standard output, which the loop below reads. Any failure leaves
  // address_ empty and sets why_, which SetUp turns into a skipped test instead of a failure.
  PrivateBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--address=unix:path=") + dir_.filePath(QStringLiteral("bus")),
                          QStringLiteral("--print-address=1")});
    // Keeps the daemon's error output out of readLine, so only the printed address is read.
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) {
      why_ = "dbus-daemon cannot be started (Debian package dbus-daemon)";
      return;
    }
    while (address_.isEmpty() && daemon_.waitForReadyRead(10000)) address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) why_ = "dbus-daemon gave no address";
  }
  // Stops the daemon before the members go; dir_ is declared first and so destroyed last, after
  // the process has ended.
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }
  // Empty while the bus is usable.
  const std::string& skipReason() const { return why_; }

 private:
  // Declared before daemon_, because the daemon's socket path is built from it in the constructor.
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
  std::string why_;
};

// org.freedesktop.portal.Desktop as far as global shortcuts go: it records
// every call in a line of text, answers each request through its Response
// signal (refusing a binding when told to) and sends Activated on demand.
// It answers on a thread of its own, as the real portal is another process.
class StandInPortal : public QDBusVirtualObject {
 public:
  // A separately named connection gives the portal its own unique name, so the client's calls go
  // through the daemon as they would to another process. The object and the well-known name are
  // registered before the object moves to thread_.
  explicit StandInPortal(const QString& address)
      : bus_(QDBusConnection::connectToBus(address, QStringLiteral("stand-in-portal"))) {
    bus_.registerVirtualObject(kPortalPath, this, QDBusConnection::SubPath);
    bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    thread_.start();
    moveToThread(&thread_);
  }
  // Unregisters first so no call arrives while the thread stops, then drops the named connection
  // once nothing uses it.
  ~StandInPortal() override {
    bus_.unregisterObject(kPortalPath, QDBusConnection::UnregisterTree);
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
  }

  // How the portal answers.
  bool offersShortcuts = true;
  // The code sent in the Response signal; only 0 carries a session_handle in the results, any
  // other answer sends an empty map.
  unsigned sessionAnswer = 0;  // 0 made, 1 the user said no, 2 ended
  unsigned bindAnswer = 0;     // likewise for the binding
  // Checked after the call is recorded, so a failing BindShortcuts still shows in calls().
  bool bindFails = false;      // BindShortcuts answers with an error

  // Returns a copy taken under the lock, since handleMessage appends on the portal's thread while
  // the test reads from the main one.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<QString> sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
  }
  // The user presses the trigger of `shortcut` in `session`.
  void activate(const QString& session, const QString& shortcut) {
    // Arguments in the order session path, shortcut id, timestamp, options; the client has to
    // filter on both session and id, as the first test sends mismatches on purpose.
    QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kShortcuts, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << shortcut << qulonglong(1234) << QVariantMap();
    bus_.send(signal);
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // The client asks for a property of the GlobalShortcuts interface; the answer is a version of
    // 1 only while offersShortcuts holds, otherwise UnknownInterface, from which the client
    // reports that the portal offers no global shortcuts. Property reads are not recorded.
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
      if (!offersShortcuts || args.value(0).toString() != kShortcuts)
        return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                        QStringLiteral("no such interface")));
      return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
    }
    // The caller's unique name in the form used in request and session paths: ":1.5" loses the
    // colon and its dots become underscores, giving "1_5".
    const QString sender = QString(message.service()).remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    if (member == QLatin1String("CreateSession")) {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
      const QString token = options.value(QStringLiteral("handle_token")).toString();
      // The session path ends in the caller's session_handle_token, e.g.
      // ".../session/1_5/zavik_session2"; sessions_ keeps it even when the answer refuses the
      // session.
      const QString session =
          kPortalPath + "/session/" + sender + "/" + options.value(QStringLiteral("session_handle_token")).toString();
      record("CreateSession handle_token=" + token + " session_handle_token=" +
             options.value(QStringLiteral("session_handle_token")).toString());
      {
        std::lock_guard lock(mutex_);
        sessions_.push_back(session);
      }
      const QString request = kPortalPath + "/request/" + sender + "/" + token;
      // The reply with the request path goes out before the Response signal on that path.
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      respond(connection, request, sessionAnswer,
              sessionAnswer == 0 ? QVariantMap{{QStringLiteral("session_handle"), session}} : QVariantMap());
      return true;
    }
    if (member == QLatin1String("BindShortcuts")) {
      // Arguments: session path, the shortcuts, the parent window, options.
      const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
      const auto shortcuts = qdbus_cast<QList<PortalShortcut>>(args.value(1));
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
      // Only the session path's last segment is recorded, e.g. "zavik_session2", so expected lines
      // do not depend on the caller's unique name.
      QString line = "BindShortcuts " + session.section('/', -1) + " parent=\"" + args.value(2).toString() + "\"";
      for (const PortalShortcut& s : shortcuts)
        line += " " + s.id + " preferred_trigger=" + s.properties.value(QStringLiteral("preferred_trigger")).toString();
      record(line + " handle_token=" + options.value(QStringLiteral("handle_token")).toString());
      if (bindFails)
        return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                        QStringLiteral("not for this application")));
      const QString request =
          kPortalPath + "/request/" + sender + "/" + options.value(QStringLiteral("handle_token")).toString();
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      QList<PortalShortcut> bound;
      // Each shortcut comes back with its description and a trigger_description of "Press " plus
      // its preferred trigger: F8 becomes "Press F8", the text the client puts in its "bound the
      // hotkey" log line.
      for (PortalShortcut s : shortcuts) {
        s.properties = {{QStringLiteral("description"), s.properties.value(QStringLiteral("description"))},
                        {QStringLiteral("trigger_description"),
                         "Press " + s.properties.value(QStringLiteral("preferred_trigger")).toString()}};
        bound << s;
      }
      respond(connection, request, bindAnswer, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
      return true;
    }
    // Only Close on the Session interface counts; any other call falls through to the error below.
    if (member == QLatin1String("Close") && message.interface() == QLatin1String("org.freedesktop.portal.Session")) {
      record("Close " + message.path().section('/', -1));
      return connection.send(message.createReply());
    }
    // Anything unhandled is recorded too, so the exact comparisons of calls() catch it.
    record("unexpected " + message.interface() + "." + member);
    return connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                    QStringLiteral("not in the stand-in")));
  }

 private:
  void record(const QString& line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(line.toStdString());
  }
  // Emits Response from the request's own path, where the client waits for the outcome of that
  // request.
  static void respond(const QDBusConnection& connection, const QString& request, unsigned code,
                      const QVariantMap& results) {
    QDBusMessage response =
        QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response << code << results;
    connection.send(response);
  }

  QDBusConnection bus_;
  QThread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<QString> sessions_;
};

// The client's own connection to the private bus.
QDBusConnection clientBus(const QString& address) {
  return QDBusConnection::connectToBus(address, QStringLiteral("client"));
}

struct PortalHotkeysTest : ::testing::Test {
  void SetUp() override {
    // The bus member is already built here; without a daemon the test is skipped before the portal
    // is made. The type registration comes first, as the portal decodes lists of PortalShortcut.
    if (!bus.skipReason().empty()) GTEST_SKIP() << bus.skipReason();
    registerPortalShortcutType();
    portal.emplace(bus.address());
  }
  void TearDown() override {
    // The portal goes before the client connection, and the bus member after both.
    portal.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }
  PrivateBus bus;
  std::optional<StandInPortal> portal;
  platform::sim::RecordingLog log;
};

TEST_F(PortalHotkeysTest, AKeyIsASessionWithOneShortcutAndItsPressesReachTheHandler) {
  PortalHotkeys hotkeys(clientBus(bus.address()), log);
  ASSERT_TRUE(hotkeys.available()) << hotkeys.problem().toStdString();
  std::vector<int> pressed;
  hotkeys.setHandler([&](int id) { pressed.push_back(id); });

  // True as soon as the request goes out; the binding completes asynchronously, hence the wait on
  // the log.
  ASSERT_TRUE(hotkeys.registerKey(7, 119));  // F8
  EXPECT_FALSE(hotkeys.registerKey(7, 35));   // the id holds a key
  EXPECT_FALSE(hotkeys.registerKey(8, 65));   // 'A': not a key of the hotkey
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("hotkey", "bound the hotkey"); }, 10000));
  EXPECT_TRUE(log.contains("hotkey", "bound the hotkey (Press F8)"));
  // The tokens come from one counter across both kinds: request1, session2, request3, and the
  // client test below continues 4 to 9.
  EXPECT_EQ(portal->calls(), (std::vector<std::string>{
                                 "CreateSession handle_token=zavik_request1 session_handle_token=zavik_session2",
                                 "BindShortcuts zavik_session2 parent=\"\" line-change preferred_trigger=F8 "
                                 "handle_token=zavik_request3"}));

  // A press of the trigger, and one of another session's shortcut.
  const QString session = portal->sessions().at(0);
  // A press on an unknown session and one of another id come before the real one; only the last
  // may count, and the short wait lets any late handling show.
  portal->activate(session + "x", QStringLiteral("line-change"));
  portal->activate(session, QStringLiteral("something-else"));
  portal->activate(session, QStringLiteral("line-change"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.empty(); }, 10000));
  QTest::qWait(100);
  EXPECT_EQ(pressed, std::vector<int>{7});

  // Released: the session is closed and its presses no longer count.
  hotkeys.release(7);
  // A second release of the same id sends nothing more: three calls in all.
  hotkeys.release(7);
  EXPECT_EQ(portal->calls().back(), "Close zavik_session2");
  EXPECT_EQ(portal->calls().size(), 3u);
  // The closed session's presses no longer reach the handler.
  portal->activate(session, QStringLiteral("line-change"));
  QTest::qWait(200);
  EXPECT_EQ(pressed.size(), 1u);
}

// A refusal at either step is logged, a session already made is closed, and
// the id holds nothing afterwards.
TEST_F(PortalHotkeysTest, ARefusalIsLoggedAndItsSessionClosed) {
  struct Row {
    const char* name;
    unsigned sessionAnswer, bindAnswer;
    bool bindFails;
    const char* logged;
    // Prefixes only, as the tokens differ from row to row.
    std::vector<const char*> calls;  // the beginnings of the calls the portal sees
  };
  const Row rows[] = {
      {"the user says no to the binding", 0, 1, false, "the desktop refused the hotkey End (binding, answer 1)",
       {"CreateSession", "BindShortcuts", "Close"}},
      {"the desktop ends the binding", 0, 2, false, "the desktop refused the hotkey End (binding, answer 2)",
       {"CreateSession", "BindShortcuts", "Close"}},
      {"no session is made", 2, 0, false, "the desktop refused the hotkey End (no shortcut session, answer 2)",
       {"CreateSession"}},
      {"the binding call fails", 0, 0, true, "the desktop portal refused BindShortcuts: not for this application",
       {"CreateSession", "BindShortcuts", "Close"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set before the client exists, so every request of this row meets these answers.
    portal->sessionAnswer = row.sessionAnswer;
    portal->bindAnswer = row.bindAnswer;
    portal->bindFails = row.bindFails;
    log.clear();
    const std::size_t before = portal->calls().size();
    // A fresh backend on a fresh connection per row; the connection is dropped at the row's end.
    PortalHotkeys hotkeys(clientBus(bus.address()), log);
    ASSERT_TRUE(hotkeys.available());
    ASSERT_TRUE(hotkeys.registerKey(3, 35));  // END
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("hotkey", "refused"); }, 10000));
    EXPECT_TRUE(log.contains("hotkey", row.logged));
    QTest::qWait(100);
    const auto calls = portal->calls();
    ASSERT_EQ(calls.size(), before + row.calls.size());
    // Each call must begin with the expected text.
    for (std::size_t i = 0; i < row.calls.size(); ++i) EXPECT_EQ(calls[before + i].find(row.calls[i]), 0u) << calls[before + i];
    // Nothing is held: a release closes nothing, and the id takes a key again.
    hotkeys.release(3);
    EXPECT_EQ(portal->calls().size(), before + row.calls.size());
    // The id is free again after the refusal; the release right after comes before the new
    // session's answer.
    EXPECT_TRUE(hotkeys.registerKey(3, 35));
    // Released before its session came: the session is closed once it does.
    hotkeys.release(3);
    // With a session made, the late session is closed: CreateSession then Close, 2 calls; with the
    // session refused, only CreateSession, 1 call. No BindShortcuts follows either way.
    const std::size_t after = before + row.calls.size() + (row.sessionAnswer == 0 ? 2 : 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal->calls().size() >= after; }, 10000));
    QTest::qWait(100);
    const auto later = portal->calls();
    ASSERT_EQ(later.size(), after);
    EXPECT_EQ(later[before + row.calls.size()].find("CreateSession"), 0u);
    if (row.sessionAnswer == 0) {
      EXPECT_EQ(later.back().find("Close zavik_session"), 0u) << later.back();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }
}

// A session bus without any portal: not used, said why.
TEST_F(PortalHotkeysTest, WithoutAPortalOnTheBusNothingIsAsked) {
  // Without the portal nobody owns the portal's service name, so the property read fails with
  // ServiceUnknown, which problem() carries.
  portal.reset();
  PortalHotkeys hotkeys(clientBus(bus.address()), log);
  EXPECT_FALSE(hotkeys.available());
  EXPECT_TRUE(hotkeys.problem().contains(QStringLiteral("ServiceUnknown"))) << hotkeys.problem().toStdString();
  EXPECT_FALSE(hotkeys.registerKey(1, 117));
}

TEST_F(PortalHotkeysTest, WithoutGlobalShortcutsThePortalIsNotUsed) {
  portal->offersShortcuts = false;
  PortalHotkeys hotkeys(clientBus(bus.address()), log);
  EXPECT_FALSE(hotkeys.available());
  EXPECT_TRUE(hotkeys.problem().contains(QStringLiteral("offers no global shortcuts")));
  EXPECT_FALSE(hotkeys.registerKey(1, 117));
  QTest::qWait(100);
  // Not even CreateSession is sent; the property read is never recorded.
  EXPECT_TRUE(portal->calls().empty());
}

// The backend per desktop: the portal wherever it offers global shortcuts;
// the X11 grab only on X11 (never under Wayland, even with an XWayland
// display at hand); else none, said once in the log.
TEST_F(PortalHotkeysTest, TheBackendIsChosenPerDesktop) {
  // Saved to restore at the end; isNull tells an unset variable from an empty one.
  const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY"),
                   session = qgetenv("XDG_SESSION_TYPE");
  // A display no server answers, so no row can end with the X11 grab.
  qputenv("DISPLAY", ":97");  // an X display nobody serves
  struct Row {
    const char* platform;
    const char* sessionType;  // XDG_SESSION_TYPE
    bool portalOffers;
    bool expectPortal;
    const char* logged;
  };
  // The portal wins wherever it offers shortcuts except on the offscreen platform; without it,
  // each row names its own reason for having no backend.
  for (const Row& row : {Row{"wayland", "wayland", true, true, "through the desktop portal"},
                         Row{"xcb", "x11", true, true, "through the desktop portal"},
                         Row{"wayland", "wayland", false, false, "not under wayland"},
                         Row{"xcb", "wayland", false, false, "the X11 display is XWayland's"},
                         Row{"xcb", "x11", false, false, "the X11 display cannot be reached"},
                         Row{"offscreen", "x11", true, false, "the offscreen platform has no desktop"}}) {
    SCOPED_TRACE(std::string(row.platform) + " in a " + row.sessionType + " session");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", row.sessionType);
    portal->offersShortcuts = row.portalOffers;
    log.clear();
    auto hotkeys = chooseHotkeys(QString::fromLatin1(row.platform), clientBus(bus.address()), log);
    EXPECT_EQ(hotkeys->available(), row.expectPortal);
    EXPECT_EQ(dynamic_cast<PortalHotkeys*>(hotkeys.get()) != nullptr, row.expectPortal);
    EXPECT_EQ(dynamic_cast<X11Hotkeys*>(hotkeys.get()), nullptr);
    // The choice logs exactly one entry per row.
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.contains("hotkey", row.logged)) << log.entries()[0].text;
    // 65 is refused in every row, by the portal backend too.
    EXPECT_FALSE(hotkeys->registerKey(1, 65));
    hotkeys.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }
  // Puts back the three variables, unsetting those that were unset.
  for (const auto& [name, value] : {std::pair{"DISPLAY", display}, std::pair{"WAYLAND_DISPLAY", wayland},
                                    std::pair{"XDG_SESSION_TYPE", session}}) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
}

// The whole client with the portal's hotkey: the stored key is bound at the
// start, a press runs the one-click line change, OK in the settings binds
// the newly chosen key in a new session, and the exit closes it.
struct PortalClientTest : GuiClient {
  // Destroyed in reverse order: the platform, then the backend, then the portal and last the bus.
  PrivateBus bus;
  std::optional<StandInPortal> portal;
  std::unique_ptr<PortalHotkeys> portalHotkeys;
  std::optional<platform::Platform> portalPlatform;

  // Starts the client on a platform whose hotkey backend is the portal one; the stored settings
  // enable the hotkey with F9 and are written first, so the start binds F9.
  void SetUp() override {
    if (!bus.skipReason().empty()) GTEST_SKIP() << bus.skipReason();
    registerPortalShortcutType();
    portal.emplace(bus.address());
    portalHotkeys = std::make_unique<PortalHotkeys>(clientBus(bus.address()), log);
    portalPlatform.emplace(platform::Platform{loop, registry, http, shell, iptables, dns, journal, icmp, log,
                                              identity, dialup, services, resolver, clock, browser, *portalHotkeys});
    registry.createKey(platform::Hive::CurrentUser, kUserKey);
    registry.writeValue(platform::Hive::CurrentUser, kUserKey, "shortcutkeycheck", std::uint32_t{1});
    registry.writeValue(platform::Hive::CurrentUser, kUserKey, "shortcutname", std::string("F9"));
    startClient(*portalPlatform);
  }
  // Counts log entries containing the text; used to see the second F9 binding.
  int logged(const std::string& text) const {
    int n = 0;
    for (const auto& e : log.entries()) n += e.text.find(text) != std::string::npos;
    return n;
  }
  // The client goes first, then the backend it refers to, then the connection under it.
  void TearDown() override {
    GuiClient::TearDown();
    portalHotkeys.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
  }
};

TEST_F(PortalClientTest, APressChangesTheLineAndOkRebindsTheChosenKey) {
  loginAsDemo();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("hotkey", "bound the hotkey (Press F9)"); }, 10000));
  int changes = 0;
  // Wraps the button's handler to count presses that reach the line change while keeping what it
  // did.
  auto change = main().onechangeline.onClick;
  main().onechangeline.onClick = [&] {
    ++changes;
    if (change) change();
  };
  portal->activate(portal->sessions().back(), QStringLiteral("line-change"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));

  // The settings: each opening binds the stored key afresh (its creation
  // loads the stored settings); END chosen, OK.
  QObject::connect(&ui, &QtUiHost::modalShown, &ui, [&](ui::Window*, QDialog* view) {
    auto* form = dynamic_cast<SettingsView*>(view);
    if (!form) return;
    QTimer::singleShot(0, form, [&, form] {
      // The dialog's creation binds F9 again in a new session, the second such log line.
      EXPECT_TRUE(QTest::qWaitFor([&] { return logged("bound the hotkey (Press F9)") == 2; }, 10000));
      EXPECT_TRUE(child<QCheckBox>(form, "shortcutkeycheck")->isEnabled());
      auto* key = child<QComboBox>(form, "shortcutname");
      const int end = key->findText(QStringLiteral("END"));
      key->setCurrentIndex(end);
      // Changing the index alone does not emit activated, so the user's choice is emitted by hand.
      emit key->activated(end);
      QTest::mouseClick(child<QPushButton>(form, "sButton1"), Qt::LeftButton);
    });
  });
  mainView().findChild<QAction*>(QStringLiteral("N15"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("hotkey", "bound the hotkey (Press End)"); }, 10000));
  // Three sessions: F9 at the start, F9 at the dialog's opening and End at OK; the first two are
  // closed.
  ASSERT_EQ(portal->sessions().size(), 3u);
  // Presses on the two closed sessions must not count; only the last one raises changes to 2, and
  // the wait catches any late extra.
  portal->activate(portal->sessions().front(), QStringLiteral("line-change"));  // closed sessions
  portal->activate(portal->sessions().at(1), QStringLiteral("line-change"));
  portal->activate(portal->sessions().back(), QStringLiteral("line-change"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));
  QTest::qWait(200);
  EXPECT_EQ(changes, 2);

  // The exit gives the key back.
  mainView().trayMenu()->findChild<QAction*>(QStringLiteral("N7"))->trigger();
  EXPECT_EQ(exitCode, 0);
  // Each Close comes before the next CreateSession, so at most one session is open at a time, and
  // the tokens run from 1 to 9 without a gap.
  EXPECT_EQ(portal->calls(),
            (std::vector<std::string>{
                "CreateSession handle_token=zavik_request1 session_handle_token=zavik_session2",
                "BindShortcuts zavik_session2 parent=\"\" line-change preferred_trigger=F9 handle_token=zavik_request3",
                "Close zavik_session2",
                "CreateSession handle_token=zavik_request4 session_handle_token=zavik_session5",
                "BindShortcuts zavik_session5 parent=\"\" line-change preferred_trigger=F9 handle_token=zavik_request6",
                "Close zavik_session5",
                "CreateSession handle_token=zavik_request7 session_handle_token=zavik_session8",
                "BindShortcuts zavik_session8 parent=\"\" line-change preferred_trigger=End handle_token=zavik_request9",
                "Close zavik_session8"}));
}

}  // namespace
}  // namespace zavik::gui::testing
