#pragma once
// The text helper with HTTP GET and access to one registry key at a time.
// Settings code opens a key under a root hive, names a value and reads or
// writes it; an HTTP GET can fill the held text.
//
// Errors: a missing key makes openkey return false; a missing value reads as
// the empty text or false. Everything else a registry step can hit raises
// RegistryError, as the registry wrapper of the original client does: a
// value of another type than the one asked for (readtext of an integer,
// readflag of a text), a write the store refuses, and any value operation
// while no key is open (including after a failed openkey). Callers run each
// registry step guarded and go on without it.
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "platform/registry.h"
#include "util/strings.h"

namespace zavik::session {

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class strings4 : public util::strings {
 public:
  // Both ports must outlive the object. The root starts as the current user's hive.
  strings4(platform::Registry& registry, platform::HttpClient& http) : f_reg(registry), f_http(http) {}

  // The body of a GET of url (HttpClient::get: the empty text on any
  // failure); with store it also becomes the held text. Blocks until done.
  std::string httpget(const std::string& url, bool store);

  // Later openkey calls work under this hive; the open key is closed.
  void setrootkey(platform::Hive root);
  // A path put in front of every key openkey opens; empty (the default) means none.
  void setprekey(std::string prefix) { f_prekey = std::move(prefix); }

  // Closes the current key, then opens f_prekey + "\" + key, where key loses
  // one leading "\" (just key when there is no prefix, just the prefix when
  // key is empty, the hive's root when both are). A missing key is created
  // when cancreate is set. False, with no key open, when the key is missing
  // and may not or could not be created.
  bool openkey(std::string_view key, bool cancreate);
  void closekey() { f_open = false; }
  // The path of the open key below the root ("" for the root itself).
  const std::string& currentpath() const { return f_path; }

  // The value name the next value operation uses ("" is the key's default value).
  void setvaluename(std::string name) { f_name = std::move(name); }

  // Writes a string value.
  void writetext(const std::string& value);
  // The string value; the empty text when there is none. With store it also
  // becomes the held text.
  std::string readtext(bool store);
  // The boolean value (a 32-bit integer, non-zero = true); false when there is none.
  bool readflag();
  // Writes a boolean as the 32-bit integer 0 or 1.
  void writeflag(bool value);
  // Whether the open key has a value of that name (of any type).
  bool valueexists(std::string_view name);

 private:
  void requireOpen() const;
  void write(const platform::RegValue& value);

  platform::Registry& f_reg;
  platform::HttpClient& f_http;
  platform::Hive f_root = platform::Hive::CurrentUser;
  std::string f_prekey;
  std::string f_key;   // the key as last asked for, without its leading "\"
  std::string f_path;  // the full path of the open key
  std::string f_name;
  bool f_open = false;
};

}  // namespace zavik::session
