#pragma once
// The secret-store port on the desktop's keyring: the freedesktop Secret
// Service (GNOME Keyring, KWallet) on the session bus, through libsecret.
// Each secret is an item of the default collection with the attribute
// "user" (the account) under this client's schema, labelled for the user.
//
// Whether a Secret Service answers is asked first, with sd-bus: a session
// bus, and the name org.freedesktop.secrets owned or activatable on it;
// where not, the call answers noService without libsecret (which would
// otherwise try to start a bus); that question gives up after
// kKeyringProbeTimeout. The first noService answer is logged (subsystem
// "keyring"), once for the life of the store. Every operation, the keyring's
// prompt to unlock it included (the user types a password there), gives up
// at the time-out and then answers noService. GUI thread only (one call at a
// time).
#include <chrono>
#include <string>

#include "platform/log.h"
#include "platform/secret_store.h"

typedef struct _GDBusConnection GDBusConnection;

namespace zavik::platform::posix {

inline constexpr std::chrono::milliseconds kKeyringTimeout{25000};
inline constexpr std::chrono::milliseconds kKeyringProbeTimeout{2000};

class KeyringSecretStore : public SecretStore {
 public:
  explicit KeyringSecretStore(Log& log, std::chrono::milliseconds timeout = kKeyringTimeout);
  ~KeyringSecretStore() override;
  KeyringSecretStore(const KeyringSecretStore&) = delete;
  KeyringSecretStore& operator=(const KeyringSecretStore&) = delete;

  SecretResult lookup(const std::string& account) override;
  SecretResult store(const std::string& account, const std::string& secret) override;
  SecretResult remove(const std::string& account) override;

 private:
  enum class Op { lookup, store, remove };
  SecretResult run(Op op, const std::string& account, const std::string& secret);
  // Why no Secret Service answers; "" when one does.
  std::string serviceMissing();
  SecretResult noService(std::string why);

  Log& log_;
  std::chrono::milliseconds timeout_;
  GDBusConnection* bus_ = nullptr;  // held: see run()
  bool toldNoService_ = false;
};

}  // namespace zavik::platform::posix
