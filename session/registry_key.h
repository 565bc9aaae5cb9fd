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
      : reg_(platform.registry, platform.http) {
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

 private:
  strings4 reg_;
};

}  // namespace zavik::session
