#pragma once
// The hotkey port through the desktop portal's global shortcuts
// (org.freedesktop.portal.GlobalShortcuts on the session bus): how a Wayland
// desktop (KDE Plasma, GNOME 48 and later, wlroots desktops with their
// portal) lets a program have a key while another program has the focus.
//
// Each registered key is a portal session of its own: CreateSession, then
// BindShortcuts with one shortcut whose preferred trigger is the key. The
// desktop may ask the user first and may give another trigger; presses of
// the trigger arrive as the Activated signal naming the session. release
// closes the session (org.freedesktop.portal.Session.Close).
//
// The portal answers its calls later, through the Response signal of a
// Request object, so registerKey returns true once the request is under
// way; a refusal (the user's or the desktop's) is logged and the key is
// dropped. Keys: F6-F12, HOME and END (virtual-key codes 117-123, 36, 35),
// without modifiers.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/hotkeys.h"

class QDBusArgument;
class QDBusMessage;

namespace zavik::platform {
class Log;
}

namespace zavik::gui {

// One shortcut as the portal's calls and answers carry it: (sa{sv}), an id
// and its properties (description, preferred_trigger, trigger_description).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut);
// Makes PortalShortcut and lists of them known to Qt's D-Bus marshalling.
void registerPortalShortcutType();

class PortalHotkeys final : public QObject, public platform::Hotkeys {
  Q_OBJECT

 public:
  // Asks the portal on `bus` once, waiting at most `probeMs`, whether it
  // offers global shortcuts; without an answer the backend is unavailable.
  PortalHotkeys(QDBusConnection bus, platform::Log& log, int probeMs = 2000);
  ~PortalHotkeys() override;
  PortalHotkeys(const PortalHotkeys&) = delete;
  PortalHotkeys& operator=(const PortalHotkeys&) = delete;

  bool available() const override { return available_; }
  bool registerKey(int id, std::uint16_t key) override;
  void release(int id) override;
  void setHandler(std::function<void(int id)> handler) override { handler_ = std::move(handler); }

  // The trigger of a virtual-key code in the shortcut syntax the portal
  // takes ("F6", "Home", "End"), else nothing.
  static std::optional<QString> triggerOf(std::uint16_t key);
  // The one shortcut of each session.
  static constexpr const char* kShortcutId = "line-change";
  // Why the portal is not used ("" while it is).
  const QString& problem() const { return problem_; }

 private slots:
  void onResponse(const QDBusMessage& message);
  void onActivated(const QDBusMessage& message);

 private:
  enum class Stage { CreatingSession, Binding, Bound };
  struct Binding {
    std::uint16_t key = 0;
    QString trigger;
    Stage stage = Stage::CreatingSession;
    QString request;  // the Request whose Response is awaited
    QString session;  // known once the session exists
  };
  // Starts a portal call whose answer comes as the Response of a Request
  // made from `token`; the awaited request path, else "" when the call
  // could not be sent.
  QString requestCall(const QString& method, const QList<QVariant>& arguments, const QString& token);
  void listenTo(const QString& request);
  void stopListening(const QString& request);
  void closeSession(const QString& session);
  void bindShortcut(int id, Binding& binding);
  QString nextToken(const char* kind);

  QDBusConnection bus_;
  platform::Log& log_;
  bool available_ = false;
  QString problem_;
  QString requestPrefix_;  // /org/freedesktop/portal/desktop/request/<sender>/
  unsigned tokens_ = 0;
  std::map<int, Binding> bindings_;
  // Session requests of keys released before their session came: the
  // session that still comes is closed at once.
  std::set<QString> abandoned_;
  std::function<void(int)> handler_;
};

}  // namespace zavik::gui

Q_DECLARE_METATYPE(zavik::gui::PortalShortcut)
