#include "platform/sim/sim_registry.h"

namespace zavik::platform::sim {

bool SimRegistry::createKey(Hive hive, std::string_view path) {
  // An existing key is a success even on a read-only store: nothing is written.
  if (readOnly_) return keyExists(hive, path);
  return RegistryStore::createKey(hive, path);
}

bool SimRegistry::writeValue(Hive hive, std::string_view path, std::string_view name,
                             const RegValue& value) {
  return !readOnly_ && RegistryStore::writeValue(hive, path, name, value);
}

bool SimRegistry::deleteValue(Hive hive, std::string_view path, std::string_view name) {
  return !readOnly_ && RegistryStore::deleteValue(hive, path, name);
}

}  // namespace zavik::platform::sim
