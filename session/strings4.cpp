/*
 * Implements the registry and HTTP side of strings4. setrootkey and openkey choose the key:
 * openkey builds f_path from f_prekey and the key, then sets f_open. setvaluename sets f_name, and
 * each read or write then reaches f_root/f_path/f_name through the registry port. Every value
 * operation first calls requireOpen, which throws RegistryError when no key is open. readtext and
 * httpget called with store also copy their result into the held text.
 */
#include "session/strings4.h"

#include <variant>

namespace zavik::session {

std::string strings4::httpget(const std::string& url, bool store) {
  std::string body = f_http.get(url);
  if (store) f_string = body;
  return body;
}

void strings4::setrootkey(platform::Hive root) {
  // Changing the hive closes the key, so later value operations cannot reach a path that was
  // opened under the old hive.
  closekey();
  f_root = root;
}

bool strings4::openkey(std::string_view key, bool cancreate) {
  closekey();
  // Only one leading backslash is dropped: "\SOFTWARE\x" becomes "SOFTWARE\x".
  if (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  f_key = std::string(key);
  if (f_prekey.empty()) {
    f_path = f_key;
  } else if (f_key.empty()) {
    f_path = f_prekey;
  } else {
    f_path = f_prekey + "\\" + f_key;
  }
  // Short-circuit evaluation means createKey runs only when the key is missing and cancreate is
  // set.
  const bool exists = f_reg.keyExists(f_root, f_path) || (cancreate && f_reg.createKey(f_root, f_path));
  f_open = exists;
  return exists;
}

void strings4::requireOpen() const {
  if (!f_open) throw RegistryError("No registry key is open");
}

void strings4::write(const platform::RegValue& value) {
  requireOpen();
  if (!f_reg.writeValue(f_root, f_path, f_name, value))
    throw RegistryError("Failed to set data for '" + f_name + "'");
}

void strings4::writetext(const std::string& value) { write(value); }

// Stored as a 32-bit integer, 1 or 0, which matches what readflag expects.
void strings4::writeflag(bool value) { write(std::uint32_t{value ? 1u : 0u}); }

std::string strings4::readtext(bool store) {
  requireOpen();
  std::string text;
  // A missing value leaves text empty, while a value of another type throws.
  if (auto value = f_reg.readValue(f_root, f_path, f_name)) {
    const auto* s = std::get_if<std::string>(&*value);
    if (!s) throw RegistryError("Invalid data type for '" + f_name + "'");
    text = *s;
  }
  if (store) f_string = text;
  return text;
}

bool strings4::readflag() {
  requireOpen();
  const auto value = f_reg.readValue(f_root, f_path, f_name);
  if (!value) return false;
  const auto* n = std::get_if<std::uint32_t>(&*value);
  if (!n) throw RegistryError("Invalid data type for '" + f_name + "'");
  // Any non-zero integer reads as true, for example 2.
  return *n != 0;
}

bool strings4::valueexists(std::string_view name) {
  requireOpen();
  return f_reg.readValue(f_root, f_path, name).has_value();
}

}  // namespace zavik::session
