#pragma once
// The simulated Windows machine's registry: both hives in memory. Tests can
// make the store refuse every change (as a locked-down machine or a missing
// administrator right would) to exercise the callers' guarded paths.
#include <string_view>

#include "platform/registry_store.h"

namespace zavik::platform::sim {

class SimRegistry : public RegistryStore {
 public:
  // While read-only, creating a missing key, writing and deleting values
  // fail and change nothing; reads and opening existing keys still work.
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool readOnly() const { return readOnly_; }

  bool createKey(Hive hive, std::string_view path) override;
  bool writeValue(Hive hive, std::string_view path, std::string_view name,
                  const RegValue& value) override;
  bool deleteValue(Hive hive, std::string_view path, std::string_view name) override;

 private:
  bool readOnly_ = false;
};

}  // namespace zavik::platform::sim
