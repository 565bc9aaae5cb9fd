#pragma once
// Secret-store port: where the desktop keeps a user's secrets (a keyring
// such as GNOME Keyring or KWallet behind the Secret Service), for the
// remembered login password. One secret per account name of this client.
// GUI thread only; every call gives up at the backend's time-out.
#include <string>

namespace zavik::platform {

enum class SecretAnswer {
  done,       // stored, found, or removed (removing what is not there is done too)
  notFound,   // lookup: the store answered and holds no secret for the account
  noService,  // no secret store answers: nothing was kept or read
  refused,    // the store answered and refused (locked, denied, a failure of its own)
};

struct SecretResult {
  SecretAnswer answer = SecretAnswer::noService;
  std::string secret;  // lookup, when done
  std::string why;     // noService, refused: the reason, for the log (never the secret)
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretResult lookup(const std::string& account) = 0;
  // Replaces the account's secret.
  virtual SecretResult store(const std::string& account, const std::string& secret) = 0;
  virtual SecretResult remove(const std::string& account) = 0;
};

// The store of a machine without one: every call answers noService.
SecretStore& noSecretStore();

}  // namespace zavik::platform
