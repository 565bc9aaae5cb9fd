/*
 * Each call is recorded before the state is checked, so calls the keyring refuses still appear in
 * calls; unless state is done, every call returns that state with a message and changes no secret.
 */
#include "platform/sim/sim_secret_store.h"

namespace zavik::platform::sim {
namespace {

// Only noService gets its own text; any other state that is not done reads as a locked keyring.
SecretResult unavailable(SecretAnswer state) {
  return {state, {}, state == SecretAnswer::noService ? "no keyring on the simulated desktop" : "the keyring is locked"};
}

}  // namespace

SecretResult SimSecretStore::lookup(const std::string& account) {
  calls.push_back("lookup " + account);
  if (state != SecretAnswer::done) return unavailable(state);
  const auto it = secrets.find(account);
  if (it == secrets.end()) return {SecretAnswer::notFound, {}, {}};
  return {SecretAnswer::done, it->second, {}};
}

SecretResult SimSecretStore::store(const std::string& account, const std::string& secret) {
  calls.push_back("store " + account);
  if (state != SecretAnswer::done) return unavailable(state);
  secrets[account] = secret;
  return {SecretAnswer::done, {}, {}};
}

SecretResult SimSecretStore::remove(const std::string& account) {
  calls.push_back("remove " + account);
  if (state != SecretAnswer::done) return unavailable(state);
  // Removing an account that holds no secret still answers done.
  secrets.erase(account);
  return {SecretAnswer::done, {}, {}};
}

}  // namespace zavik::platform::sim
