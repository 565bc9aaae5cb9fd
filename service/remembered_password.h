#pragma once
// The remembered login: the user name in the registry, the password in the
// desktop's keyring (the secret-store port) where one answers, with the
// registry flag `passwordkeyring` set; else the password in the registry's
// `password` value, as every store written before a keyring was used has it.
// A clear-text password in the registry moves into the keyring at the next
// successful login and leaves the registry.
#include <string>

#include "session/context.h"
#include "session/registry_key.h"

namespace zavik::service {

inline constexpr const char* kPasswordInKeyring = "passwordkeyring";

// The remembered password of the remembered user: the registry's clear-text
// value where there is one, else the keyring's; "" when neither has it (the
// reason is logged).
std::string rememberedPassword(Context& ctx, session::RegistryKey& key, const std::string& user);

// Remembers a user name and its password (texts as typed); a password kept
// for another user before leaves the keyring. Throws when the registry
// refuses.
void rememberLogin(Context& ctx, session::RegistryKey& key, const std::string& user, const std::string& password);

// A clear-text password the registry still holds (its user no longer
// loaded) goes into the keyring, where one takes it.
void moveStoredPasswordToKeyring(Context& ctx, session::RegistryKey& key);

}  // namespace zavik::service
