/*
 * Binds one global hotkey per id through the desktop portal's GlobalShortcuts interface on the
 * session bus. The constructor checks that the interface answers and subscribes to its Activated
 * signal. registerKey then starts a CreateSession request; its answer in onResponse leads to a
 * BindShortcuts request, and that answer marks the binding Bound. Each entry in bindings_ records
 * its stage, its pending request path and its session. abandoned_ keeps the requests of keys
 * released while their session was still being created, so those sessions are closed when they
 * arrive.
 */
#include "gui/qt/portal_hotkeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include "platform/log.h"

namespace zavik::gui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
constexpr int kCloseMs = 1000;  // closing a session at a rebinding or the exit

std::string text(const QString& s) { return s.toStdString(); }

// A handle in an answer: an object path, or a string from portals that
// wrote it so.
QString handleOf(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return v.value<QDBusObjectPath>().path();
  return v.toString();
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

// Registration lets a QList<PortalShortcut> travel in a QVariant for BindShortcuts and be read
// back by qdbus_cast in onResponse; the constructor does it before anything else.
void registerPortalShortcutType() {
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
}

std::optional<QString> PortalHotkeys::triggerOf(std::uint16_t key) {
  // Keys 117 to 123 become F6 to F12 by subtracting 111, so 120 gives "F9"; any key other than
  // these, 35 and 36 has no trigger, and registerKey refuses it.
  if (key >= 117 && key <= 123) return QStringLiteral("F%1").arg(key - 111);  // F6..F12
  if (key == 36) return QStringLiteral("Home");
  if (key == 35) return QStringLiteral("End");
  return std::nullopt;
}

PortalHotkeys::PortalHotkeys(QDBusConnection bus, platform::Log& log, int probeMs) : bus_(std::move(bus)), log_(log) {
  registerPortalShortcutType();
  if (!bus_.isConnected()) {
    problem_ = QStringLiteral("no session bus");
    return;
  }
  QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kInterface << QStringLiteral("version");
  // The probe blocks for at most probeMs; an error or a timeout leaves available_ false and
  // records why in problem_.
  const QDBusMessage reply = bus_.call(get, QDBus::Block, probeMs);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    problem_ = QStringLiteral("the desktop portal offers no global shortcuts (%1)").arg(reply.errorName());
    return;
  }
  // Request and session paths end in the caller's unique name, its dots as
  // underscores: /org/freedesktop/portal/desktop/request/1_42/<token>.
  QString sender = bus_.baseService();
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  // requestCall builds each expected request path as this prefix plus its handle token, so it can
  // listen before the call goes out.
  requestPrefix_ = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/');
  // available_ becomes true only when the Activated subscription succeeds; otherwise every
  // registerKey returns false.
  available_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                            SLOT(onActivated(QDBusMessage)));
  if (!available_) problem_ = QStringLiteral("the portal's Activated signal cannot be heard");
}

// release erases the first binding each time, so the loop ends; each session still held is closed
// with a blocking call of up to kCloseMs.
PortalHotkeys::~PortalHotkeys() {
  while (!bindings_.empty()) release(bindings_.begin()->first);
}

QString PortalHotkeys::nextToken(const char* kind) {
  // One counter serves both kinds, so tokens never repeat within this object: a first registerKey
  // yields zavik_request1 and zavik_session2.
  return QStringLiteral("zavik_%1%2").arg(QLatin1String(kind)).arg(++tokens_);
}

void PortalHotkeys::listenTo(const QString& request) {
  bus_.connect(kService, request, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

void PortalHotkeys::stopListening(const QString& request) {
  bus_.disconnect(kService, request, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
}

QString PortalHotkeys::requestCall(const QString& method, const QList<QVariant>& arguments, const QString& token) {
  // Listening before the call: the answer may come right behind the reply.
  const QString request = requestPrefix_ + token;
  listenTo(request);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // The reply is matched to its binding by request path. On an error, listening on the path stops
  // and any abandoned entry is dropped; a binding still waiting on it is logged, has its session
  // closed and is erased.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request, method](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    auto it = bindings_.begin();
    while (it != bindings_.end() && it->second.request != request) ++it;
    if (reply.isError()) {
      stopListening(request);
      abandoned_.erase(request);
      if (it == bindings_.end()) return;
      log_.warning("hotkey", "the desktop portal refused " + text(method) + ": " + text(reply.error().message()));
      if (!it->second.session.isEmpty()) closeSession(it->second.session);
      bindings_.erase(it);
      return;
    }
    // Portals before version 0.9 of the interface name their own path.
    const QString given = reply.value().path();
    if (given == request) return;
    // A portal that answers with another path is heard there instead, and the binding or its
    // abandoned entry moves to that path.
    listenTo(given);
    if (it != bindings_.end()) it->second.request = given;
    if (abandoned_.erase(request)) abandoned_.insert(given);
  });
  return request;
}

bool PortalHotkeys::registerKey(int id, std::uint16_t key) {
  // A true return means only that the session request went out; a later refusal erases the
  // binding. A second registerKey for the same id fails while the first binding exists.
  if (!available_ || bindings_.contains(id)) return false;
  const auto trigger = triggerOf(key);
  if (!trigger) return false;
  const QString token = nextToken("request");
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("session_handle_token"), nextToken("session"));
  Binding binding;
  binding.key = key;
  binding.trigger = *trigger;
  binding.request = requestCall(QStringLiteral("CreateSession"), {options}, token);
  bindings_[id] = binding;
  return true;
}

void PortalHotkeys::bindShortcut(int id, Binding& binding) {
  PortalShortcut shortcut;
  shortcut.id = QString::fromLatin1(kShortcutId);
  shortcut.properties.insert(QStringLiteral("description"), QStringLiteral("Zavik: change line"));
  shortcut.properties.insert(QStringLiteral("preferred_trigger"), binding.trigger);
  const QString token = nextToken("request");
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  // The stage is switched before the new request, so onResponse takes its answer as the binding's
  // outcome rather than a session.
  binding.stage = Stage::Binding;
  binding.request = requestCall(QStringLiteral("BindShortcuts"),
                                {QVariant::fromValue(QDBusObjectPath(binding.session)),
                                 QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString(), options},
                                token);
  log_.info("hotkey", "asking the desktop portal for the hotkey " + text(binding.trigger) + " (id " +
                          std::to_string(id) + ")");
}

void PortalHotkeys::onResponse(const QDBusMessage& message) {
  const QString request = message.path();
  stopListening(request);
  const QList<QVariant> args = message.arguments();
  // An answer without a code counts as 2, the desktop ending the request.
  const unsigned code = args.size() > 0 ? args[0].toUInt() : 2;
  const QVariantMap results = args.size() > 1 ? qdbus_cast<QVariantMap>(args[1]) : QVariantMap();
  auto it = bindings_.begin();
  while (it != bindings_.end() && it->second.request != request) ++it;
  // No binding waits on this path: a released key's session is closed only if the portal created
  // it (code 0).
  if (it == bindings_.end()) {
    // A session for a key released meanwhile.
    if (abandoned_.erase(request) && code == 0)
      closeSession(handleOf(results.value(QStringLiteral("session_handle"))));
    return;
  }
  Binding& binding = it->second;
  binding.request.clear();
  const bool sessionAnswer = binding.stage == Stage::CreatingSession;
  if (sessionAnswer && code == 0) binding.session = handleOf(results.value(QStringLiteral("session_handle")));
  if (code != 0 || binding.session.isEmpty()) {
    // 1: the user said no; 2: the desktop ended the request.
    log_.warning("hotkey", std::string("the desktop refused the hotkey ") + text(binding.trigger) +
                               (sessionAnswer ? " (no shortcut session" : " (binding") + ", answer " +
                               std::to_string(code) + ")");
    if (!binding.session.isEmpty()) closeSession(binding.session);
    bindings_.erase(it);
    return;
  }
  // A granted session moves on to binding the shortcut under the same id.
  if (sessionAnswer) return bindShortcut(it->first, binding);
  binding.stage = Stage::Bound;
  QString given = binding.trigger;
  // The trigger the portal reports for our shortcut id replaces the preferred one in the log;
  // without it the preferred trigger is logged.
  for (const PortalShortcut& s : qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts"))))
    if (s.id == QLatin1String(kShortcutId))
      given = s.properties.value(QStringLiteral("trigger_description"), given).toString();
  log_.info("hotkey", "the desktop portal bound the hotkey (" + text(given) + ")");
}

void PortalHotkeys::onActivated(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  if (args.size() < 2) return;
  const QString session = handleOf(args[0]);
  if (args[1].toString() != QLatin1String(kShortcutId)) return;
  // Only a Bound binding whose session matches is used; the first match is queued and the search
  // stops.
  for (const auto& [id, binding] : bindings_)
    if (binding.stage == Stage::Bound && binding.session == session) {
      // As a message of the loop: the handler may wait (a line change) or
      // change the bindings.
      QMetaObject::invokeMethod(
          this,
          [this, id = id] {
            if (handler_) handler_(id);
          },
          Qt::QueuedConnection);
      return;
    }
}

void PortalHotkeys::closeSession(const QString& session) {
  // An empty session is skipped, so a binding released before its session was known closes
  // nothing.
  if (session.isEmpty()) return;
  const QDBusMessage close = QDBusMessage::createMethodCall(kService, session, kSession, QStringLiteral("Close"));
  const QDBusMessage reply = bus_.call(close, QDBus::Block, kCloseMs);
  if (reply.type() != QDBusMessage::ReplyMessage)
    log_.info("hotkey", "closing the shortcut session failed: " + text(reply.errorMessage()));
}

void PortalHotkeys::release(int id) {
  const auto it = bindings_.find(id);
  if (it == bindings_.end()) return;
  // The binding is copied before the erase, which would otherwise leave the reference dangling.
  Binding binding = it->second;
  bindings_.erase(it);
  if (binding.stage == Stage::CreatingSession && !binding.request.isEmpty()) {
    // The session is yet to come: it is closed when it does.
    abandoned_.insert(binding.request);
    return;
  }
  // A binding in its BindShortcuts stage stops listening for that answer, and then its session is
  // closed.
  if (!binding.request.isEmpty()) stopListening(binding.request);
  closeSession(binding.session);
}

}  // namespace zavik::gui
