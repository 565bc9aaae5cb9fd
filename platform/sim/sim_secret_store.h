#pragma once
// The simulated desktop's keyring: secrets by account, and the desktop's
// state (no service, a keyring that refuses), with every call recorded.
#include <map>
#include <string>
#include <vector>

#include "platform/secret_store.h"

namespace zavik::platform::sim {

class SimSecretStore : public SecretStore {
 public:
  SecretResult lookup(const std::string& account) override;
  SecretResult store(const std::string& account, const std::string& secret) override;
  SecretResult remove(const std::string& account) override;

  // ---- The desktop ----
  // What the keyring answers: done (it works), noService or refused.
  SecretAnswer state = SecretAnswer::done;
  std::map<std::string, std::string> secrets;  // by account
  // Each call as "lookup <account>", "store <account>", "remove <account>".
  std::vector<std::string> calls;
};

}  // namespace zavik::platform::sim
