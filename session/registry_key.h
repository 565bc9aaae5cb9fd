#pragma once
// One of the client's registry keys, opened for reading and writing values
// by name: the common case of the string helper's registry access in one
// line. The key is opened, and created when missing, on construction; when
// that fails (the store refuses), every value operation throws
// RegistryError, as the string helper does with no key open.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "session/strings4.h"

namespace zavik::session {

class RegistryKey {
 public:
  RegistryKey(platform::Platform& platform, platform::Hive hive, std::string_view path)
      : registry_(platform.registry), hive_(hive), reg_(platform.registry, platform.http) {
    reg_.setrootkey(hive);
    reg_.openkey(path, true);
  }

  // The string value, "" when there is none; throws on a value of another type.
  std::string readText(std::string name) {
    reg_.setvaluename(std::move(name));
    return reg_.readtext(false);
  }
  void writeText(std::string name, const std::string& value) {
    reg_.setvaluename(std::move(name));
    reg_.writetext(value);
  }
  // The boolean value (an integer), false when there is none.
  bool readFlag(std::string name) {
    reg_.setvaluename(std::move(name));
    return reg_.readflag();
  }
  void writeFlag(std::string name, bool value) {
    reg_.setvaluename(std::move(name));
    reg_.writeflag(value);
  }
  // Whether the key has a value of that name, of any type.
  bool exists(std::string_view name) { return reg_.valueexists(name); }
  // Removes a value; nothing to do when there is none; throws when the store
  // keeps it.
  void remove(std::string_view name) {
    if (!exists(name)) return;
    registry_.deleteValue(hive_, reg_.currentpath(), name);
    if (exists(name)) throw RegistryError("Failed to delete '" + std::string(name) + "'");
  }

 private:
  platform::Registry& registry_;
  platform::Hive hive_;
  strings4 reg_;
};

}  // namespace zavik::session
