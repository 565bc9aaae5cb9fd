/*
 * Keeps both hives as trees of Node, each holding child keys and values in creation order plus two
 * name indexes kept in step with those vectors. Every lookup splits the path and walks from the
 * hive root, matching each segment through the child index. Writes append to the vectors and tell
 * the index; a deletion rebuilds it. forEachKey walks the tree depth-first, and snapshot copies
 * what that walk sees.
 */
#include "platform/registry_store.h"
#include "util/text.h"

#include <cstddef>

namespace zavik::platform {

namespace {

// What the name indexes compare (without regard to ASCII case).
template <typename Node>
std::string_view keyName(const Node& node) {
  return node.name;
}
std::string_view valueName(const std::pair<std::string, RegValue>& value) { return value.first; }

}  // namespace

std::string RegistryStore::KeyDump::path() const {
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += '\\';
    out += s;
  }
  return out;
}

std::vector<std::string_view> RegistryStore::splitPath(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

const RegistryStore::Node* RegistryStore::find(Hive hive, std::string_view path) const {
  const Node* node = &root(hive);
  for (std::string_view seg : splitPath(path)) {
    // An empty path has no segments and yields the hive root.
    const std::size_t at = node->childIndex.find(node->children, seg, keyName<Node>);
    if (at == node->children.size()) return nullptr;
    node = &node->children[at];
  }
  return node;
}

RegistryStore::Node* RegistryStore::find(Hive hive, std::string_view path) {
  // Reuses the const walk; casting the constness away is allowed since this object is not const
  // here.
  return const_cast<Node*>(std::as_const(*this).find(hive, path));
}

bool RegistryStore::keyExists(Hive hive, std::string_view path) const { return find(hive, path) != nullptr; }

bool RegistryStore::createKey(Hive hive, std::string_view path) {
  const auto segments = splitPath(path);
  // The depth is checked before anything is made, so a path that is too deep creates none of its
  // keys.
  if (segments.size() > kMaxDepth) return false;
  Node* node = &root(hive);
  for (std::string_view seg : segments) {
    const std::size_t at = node->childIndex.find(node->children, seg, keyName<Node>);
    if (at == node->children.size()) {
      // A missing key takes the given spelling, and later lookups find it in any case: after
      // creating Software, createKey of SOFTWARE\x reuses it.
      node->children.push_back(Node{std::string(seg), {}, {}, {}, {}});
      // The index must hear of every push_back, or find misses the new entry once the list is
      // indexed.
      node->childIndex.added(node->children, keyName<Node>);
      node = &node->children.back();
    } else {
      node = &node->children[at];
    }
  }
  return true;
}

std::optional<RegValue> RegistryStore::readValue(Hive hive, std::string_view path,
                                                 std::string_view name) const {
  const Node* node = find(hive, path);
  if (!node) return std::nullopt;
  const std::size_t at = node->valueIndex.find(node->values, name, valueName);
  if (at == node->values.size()) return std::nullopt;
  return node->values[at].second;
}

bool RegistryStore::writeValue(Hive hive, std::string_view path, std::string_view name,
                               const RegValue& value) {
  Node* node = find(hive, path);
  if (!node) return false;
  // A name that differs only in case finds the stored value: its data is replaced and its first
  // spelling kept.
  const std::size_t at = node->valueIndex.find(node->values, name, valueName);
  if (at == node->values.size()) {
    node->values.emplace_back(std::string(name), value);
    node->valueIndex.added(node->values, valueName);
  } else {
    node->values[at].second = value;
  }
  return true;
}

bool RegistryStore::deleteValue(Hive hive, std::string_view path, std::string_view name) {
  Node* node = find(hive, path);
  if (!node) return false;
  const std::size_t at = node->valueIndex.find(node->values, name, valueName);
  if (at == node->values.size()) return false;
  node->values.erase(node->values.begin() + static_cast<std::ptrdiff_t>(at));
  node->valueIndex.rebuild(node->values, valueName);  // positions after `at` moved
  return true;
}

void RegistryStore::forEachKey(const KeyVisitor& visit) const {
  // Depth-first, parents before children; segments carried down the recursion.
  std::vector<std::string_view> segments;
  // std::function lets the lambda call itself; each child's name is pushed before its walk and
  // popped after, so segments always spell the key being visited, and they are empty at a root.
  std::function<void(Hive, const Node&)> walk = [&](Hive hive, const Node& node) {
    visit(hive, segments, node.values);
    for (const Node& child : node.children) {
      segments.push_back(child.name);
      walk(hive, child);
      segments.pop_back();
    }
  };
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) walk(hive, root(hive));
}

std::vector<RegistryStore::KeyDump> RegistryStore::snapshot() const {
  std::vector<KeyDump> out;
  forEachKey([&](Hive hive, const std::vector<std::string_view>& segments, const auto& values) {
    // The views are copied into strings so the dump outlives later changes to the store.
    out.push_back(KeyDump{hive, std::vector<std::string>(segments.begin(), segments.end()), values});
  });
  return out;
}

void RegistryStore::clear() {
  // Fresh nodes drop both trees together with their indexes.
  user_ = Node{};
  machine_ = Node{};
}

}  // namespace zavik::platform
