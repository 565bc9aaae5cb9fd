/*
 * Reads, stores and moves the remembered password between the registry key and the platform
 * keyring, and the passwordkeyring flag tells which of the two holds it. The login dialog calls
 * rememberedPassword when it opens. After an accepted login it calls rememberLogin or
 * moveStoredPasswordToKeyring, depending on the save-password box.
 */
#include "service/remembered_password.h"

namespace zavik::service {
namespace {

using platform::SecretAnswer;

constexpr const char* kTag = "login";

}  // namespace

std::string rememberedPassword(Context& ctx, session::RegistryKey& key, const std::string& user) {
  // A clear-text registry value wins over the keyring even when the flag is set.
  if (key.exists("password")) return key.readText("password");
  if (!key.readFlag(kPasswordInKeyring)) return {};
  const platform::SecretResult found = ctx.platform.secrets.lookup(user);
  switch (found.answer) {
    case SecretAnswer::done:
      return found.secret;
    case SecretAnswer::notFound:
      ctx.platform.log.warning(kTag, "the keyring holds no remembered password for the remembered user");
      break;
    case SecretAnswer::noService:
    case SecretAnswer::refused:
      ctx.platform.log.warning(kTag, "the remembered password cannot be read from the keyring: " + found.why);
      break;
  }
  return {};
}

void rememberLogin(Context& ctx, session::RegistryKey& key, const std::string& user, const std::string& password) {
  // The earlier user and flag are read before the name is overwritten, so the earlier user's
  // keyring entry can still be found.
  const std::string before = key.readText("username");
  const bool beforeInKeyring = key.readFlag(kPasswordInKeyring);
  key.writeText("username", user);
  const platform::SecretResult kept = ctx.platform.secrets.store(user, password);
  if (kept.answer == SecretAnswer::done) {
    key.writeFlag(kPasswordInKeyring, true);
    key.remove("password");
    // Only a different earlier user is removed: storing userB after userA drops userA's entry,
    // while storing userA again keeps it.
    if (beforeInKeyring && before != user) ctx.platform.secrets.remove(before);
    return;
  }
  // No keyring takes it: the registry file (readable by its owner alone) does.
  if (kept.answer == SecretAnswer::refused)
    ctx.platform.log.warning(kTag, "the keyring refused the remembered password (" + kept.why +
                                       "): it is kept in the registry");
  key.writeText("password", password);
  key.writeFlag(kPasswordInKeyring, false);
}

void moveStoredPasswordToKeyring(Context& ctx, session::RegistryKey& key) {
  if (!key.exists("password")) return;
  const std::string user = key.readText("username");
  const std::string password = key.readText("password");
  // When the keyring does not take the password, the registry copy stays as it was.
  if (ctx.platform.secrets.store(user, password).answer != SecretAnswer::done) return;
  key.writeFlag(kPasswordInKeyring, true);
  key.remove("password");
}

}  // namespace zavik::service
