#pragma once
// Registry port: the two hives the client uses, keys as backslash-separated
// paths compared without regard to case, values that are strings or 32-bit
// integers (booleans are stored as 0/1 integers).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zavik::platform {

enum class Hive { CurrentUser, LocalMachine };

using RegValue = std::variant<std::string, std::uint32_t>;

class Registry {
 public:
  virtual ~Registry() = default;

  // True when the key exists. An empty path is the hive's root, which always exists.
  virtual bool keyExists(Hive hive, std::string_view path) const = 0;
  // Creates the key and any missing parents. False when the store refuses
  // (for example it cannot be written); an existing key is a success.
  virtual bool createKey(Hive hive, std::string_view path) = 0;
  // The value, or nothing when the key or the value does not exist.
  // An empty name is the key's default value.
  virtual std::optional<RegValue> readValue(Hive hive, std::string_view path,
                                            std::string_view name) const = 0;
  // Writes (creating or replacing) a value in an existing key. False when the
  // key does not exist or the store cannot be written; the old value then stays.
  virtual bool writeValue(Hive hive, std::string_view path, std::string_view name,
                          const RegValue& value) = 0;
  // Removes a value; false when there was none.
  virtual bool deleteValue(Hive hive, std::string_view path, std::string_view name) = 0;
};

}  // namespace zavik::platform
