/*
 * Keeps this client's passwords in the Secret Service on the D-Bus session bus through libsecret,
 * one synchronous operation at a time, bounded by a timeout. Each public call goes through run.
 * run probes the bus for the service, checks the account is UTF-8, and reuses or reopens the
 * cached bus connection. It then opens a fresh service proxy and runs lookup, store or remove on
 * items matched by schema and the user attribute. An absent or silent service becomes noService,
 * which warns once per store; any other GLib error becomes refused.
 */
#include "platform/posix/keyring_secret_store.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/posix/bus_connection.h"

namespace zavik::platform::posix {
namespace {

constexpr const char* kTag = "keyring";
constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// Cancels the calls of one operation when its time is up.
class Deadline {
 public:
  // The watcher waits until finished_ is set or timeout passes; on timeout it cancels, so each
  // pending sync call given this cancellable returns with a GError.
  explicit Deadline(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
    watcher_ = std::thread([this, timeout] {
      std::unique_lock lock(mutex_);
      // The predicate covers spurious wakeups, and a destructor that set finished_ before the
      // watcher began waiting.
      if (!done_.wait_for(lock, timeout, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
    });
  }
  // finished_ is set under the lock so the watcher's predicate sees it. The join comes before the
  // unref because the watcher may still be calling g_cancellable_cancel.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    watcher_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  GCancellable* cancellable() const { return cancellable_; }
  bool passed() const { return g_cancellable_is_cancelled(cancellable_); }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watcher_;
};

// These deleters let unique_ptr release the GLib and libsecret objects on every return path of
// run.
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

// This client's items: the schema's name and the account as "user".
const SecretSchema* schema() {
  // Created once on first use and never freed; every operation matches items by this schema and
  // its single string attribute.
  static const SecretSchema* const kSchema =
      secret_schema_new("org.zavik.Client.Password", SECRET_SCHEMA_NONE, "user", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return kSchema;
}

}  // namespace

KeyringSecretStore::KeyringSecretStore(Log& log, std::chrono::milliseconds timeout) : log_(log), timeout_(timeout) {}

KeyringSecretStore::~KeyringSecretStore() {
  if (bus_) g_object_unref(bus_);
}

SecretResult KeyringSecretStore::lookup(const std::string& account) { return run(Op::lookup, account, {}); }

SecretResult KeyringSecretStore::store(const std::string& account, const std::string& secret) {
  return run(Op::store, account, secret);
}

SecretResult KeyringSecretStore::remove(const std::string& account) { return run(Op::remove, account, {}); }

// Returns an empty string when the service is reachable. The probe uses the smaller of the store's
// timeout and kKeyringProbeTimeout. A name that is owned now, or can be activated, both count as
// present.
std::string KeyringSecretStore::serviceMissing() {
  const std::string address = sessionBusAddress();
  if (address.empty()) return "no session bus";
  const auto probe = std::min(timeout_, kKeyringProbeTimeout);
  auto bus = BusConnection::open(address, probe);
  if (!bus) return "the session bus does not answer";
  if (!busNameHasOwner(*bus, kSecretServiceName, probe) && !busNameActivatable(*bus, kSecretServiceName, probe))
    return "no Secret Service on the session bus";
  return {};
}

// Only the first call per store logs the warning; every call returns noService with its reason.
SecretResult KeyringSecretStore::noService(std::string why) {
  if (!toldNoService_) {
    toldNoService_ = true;
    log_.warning(kTag, why + ": the remembered password is kept in the registry file (readable by its owner alone)");
  }
  return {SecretAnswer::noService, {}, std::move(why)};
}

SecretResult KeyringSecretStore::run(Op op, const std::string& account, const std::string& secret) {
  // The probe comes before any libsecret call, so a missing service is reported within the short
  // probe time.
  if (std::string why = serviceMissing(); !why.empty()) return noService(std::move(why));
  // D-Bus carries text as UTF-8 (GLib would stop at anything else).
  if (!g_utf8_validate(account.data(), static_cast<gssize>(account.size()), nullptr))
    return {SecretAnswer::refused, {}, "the user name is not UTF-8 text"};
  // One deadline spans every call below; its destructor joins the watcher on each return.
  Deadline deadline(timeout_);
  GError* raw = nullptr;
  // The session bus connection is held for the life of the store, and told
  // that its closing is no reason to end the program (GLib's default for it).
  if (bus_ && g_dbus_connection_is_closed(bus_)) {
    g_object_unref(bus_);
    bus_ = nullptr;
  }
  if (!bus_) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &raw);
    // Ownership of the GError moves into failed, and raw is reset to null, as GLib requires of an
    // error out-argument before its next use.
    const Error failed(raw);
    raw = nullptr;
    if (!bus_) return noService(std::string("the session bus does not answer: ") + (failed ? failed->message : ""));
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
  }
  // A proxy of its own for each operation: no session or collection of a
  // service that has gone since is ever reused.
  std::unique_ptr<SecretService, ObjectUnref> service(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &raw));
  // The table has no free functions: keys and values are borrowed, so account must outlive it,
  // which the reference parameter ensures.
  std::unique_ptr<GHashTable, TableUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("user"), const_cast<char*>(account.c_str()));
  SecretResult result{SecretAnswer::done, {}, {}};
  if (service) {
    switch (op) {
      case Op::lookup: {
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_service_lookup_sync(service.get(), schema(), attributes.get(), deadline.cancellable(), &raw));
        // A null value with no error means no matching item. A null value with an error falls
        // through to the error handling after the switch.
        if (value) {
          gsize size = 0;
          const gchar* bytes = secret_value_get(value.get(), &size);
          // Assigning by size keeps any zero bytes inside the secret.
          result.secret.assign(bytes, size);
        } else if (!raw) {
          result.answer = SecretAnswer::notFound;
        }
        break;
      }
      case Op::store: {
        std::unique_ptr<SecretValue, ValueUnref> value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                                                         "text/plain"));
        const std::string label = "Zavik client: " + account;
        // A failure that sets no GError gets its own refused message here.
        if (!secret_service_store_sync(service.get(), schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                       label.c_str(), value.get(), deadline.cancellable(), &raw) &&
            !raw)
          result = {SecretAnswer::refused, {}, "the keyring did not take the secret"};
        break;
      }
      case Op::remove:
        // Nothing to remove is no failure.
        secret_service_clear_sync(service.get(), schema(), attributes.get(), deadline.cancellable(), &raw);
        break;
    }
  }
  // Also reached when opening the service failed, since that error was left in raw.
  const Error error(raw);
  if (!error) return result;
  // Checked first, because a cancelled call reports a cancellation error that would otherwise read
  // as a refusal.
  if (deadline.passed())
    return noService("the Secret Service did not answer within " + std::to_string(timeout_.count()) + " ms");
  // These D-Bus errors mean no process holds the service name, so they are reported as noService
  // rather than refused.
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return noService(std::string("no Secret Service on the session bus: ") + error->message);
  return {SecretAnswer::refused, {}, error->message};
}

}  // namespace zavik::platform::posix
