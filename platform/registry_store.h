#pragma once
// In-memory registry: both hives as trees of keys holding named values.
// Key paths are split at "\" (empty segments, from leading, trailing or
// doubled backslashes, are ignored) and each segment is matched without
// regard to ASCII case; a key keeps the spelling it was created with.
// Value names match the same way and keep their first spelling too.
// It is the data behind the simulated machine's registry and the file-backed
// registry, and can be copied so a change can be prepared before it is kept.
// Keys nest at most kMaxDepth levels deep (as on Windows), so a hostile
// stored path cannot make the tree arbitrarily deep. Subkeys and values are
// found by name through a hash index once a key has many of them, so
// loading n entries costs O(n), not O(n^2).
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_name_index.h"

namespace zavik::platform {

class RegistryStore : public Registry {
 public:
  // One key with its own values, as listed by snapshot().
  struct KeyDump {
    Hive hive = Hive::CurrentUser;
    std::vector<std::string> segments;  // spelling as created; empty for the hive root
    std::vector<std::pair<std::string, RegValue>> values;  // in order of creation

    // The segments joined with "\" (no leading backslash).
    std::string path() const;
  };

  static constexpr std::size_t kMaxDepth = 512;

  RegistryStore() = default;
  RegistryStore(const RegistryStore&) = default;
  RegistryStore& operator=(const RegistryStore&) = default;
  RegistryStore(RegistryStore&&) = default;
  RegistryStore& operator=(RegistryStore&&) = default;

  bool keyExists(Hive hive, std::string_view path) const override;
  // False (and nothing created) for a path deeper than kMaxDepth.
  bool createKey(Hive hive, std::string_view path) override;
  std::optional<RegValue> readValue(Hive hive, std::string_view path,
                                    std::string_view name) const override;
  bool writeValue(Hive hive, std::string_view path, std::string_view name,
                  const RegValue& value) override;
  bool deleteValue(Hive hive, std::string_view path, std::string_view name) override;

  // Every key of both hives (current user first), each hive's root first and
  // every key before its subkeys, including keys without values.
  std::vector<KeyDump> snapshot() const;

  // The same walk without copies: `visit` sees each key's segments and values
  // in the order snapshot() lists them, valid only during the call.
  using KeyVisitor = std::function<void(Hive hive, const std::vector<std::string_view>& segments,
                                        const std::vector<std::pair<std::string, RegValue>>& values)>;
  void forEachKey(const KeyVisitor& visit) const;

  // Removes every key and value.
  void clear();

  // Splits a key path into its non-empty segments.
  static std::vector<std::string_view> splitPath(std::string_view path);

 private:
  struct Node {
    std::string name;
    std::vector<Node> children;
    std::vector<std::pair<std::string, RegValue>> values;
    RegistryNameIndex childIndex;
    RegistryNameIndex valueIndex;
  };

  Node& root(Hive hive) { return hive == Hive::CurrentUser ? user_ : machine_; }
  const Node& root(Hive hive) const { return hive == Hive::CurrentUser ? user_ : machine_; }
  const Node* find(Hive hive, std::string_view path) const;
  Node* find(Hive hive, std::string_view path);

  Node user_;
  Node machine_;
};

}  // namespace zavik::platform
