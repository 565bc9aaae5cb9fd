/*
 * Gives machines without a secret store one whose every call answers noService, with a reason for
 * the log.
 */
#include "platform/secret_store.h"

namespace zavik::platform {
namespace {

class NoSecretStore : public SecretStore {
 public:
  SecretResult lookup(const std::string&) override { return none(); }
  SecretResult store(const std::string&, const std::string&) override { return none(); }
  SecretResult remove(const std::string&) override { return none(); }

 private:
  static SecretResult none() { return {SecretAnswer::noService, {}, "no secret store on this machine"}; }
};

}  // namespace

SecretStore& noSecretStore() {
  // One function-local instance, made on first use, is shared by every caller.
  static NoSecretStore store;
  return store;
}

}  // namespace zavik::platform
