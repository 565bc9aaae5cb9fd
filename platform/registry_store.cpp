#include "platform/registry_store.h"
#include "util/text.h"

#include <algorithm>

namespace zavik::platform {

namespace {

// Registry names compare without regard to ASCII case; other bytes compare exactly.
bool sameName(std::string_view a, std::string_view b) { return util::equalsNoCase(a, b); }

template <typename Values>
auto findValue(Values& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(), [&](const auto& v) { return sameName(v.first, name); });
}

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
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const Node& n) { return sameName(n.name, seg); });
    if (it == node->children.end()) return nullptr;
    node = &*it;
  }
  return node;
}

RegistryStore::Node* RegistryStore::find(Hive hive, std::string_view path) {
  return const_cast<Node*>(std::as_const(*this).find(hive, path));
}

bool RegistryStore::keyExists(Hive hive, std::string_view path) const { return find(hive, path) != nullptr; }

bool RegistryStore::createKey(Hive hive, std::string_view path) {
  const auto segments = splitPath(path);
  if (segments.size() > kMaxDepth) return false;
  Node* node = &root(hive);
  for (std::string_view seg : segments) {
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const Node& n) { return sameName(n.name, seg); });
    if (it == node->children.end()) {
      node->children.push_back(Node{std::string(seg), {}, {}});
      node = &node->children.back();
    } else {
      node = &*it;
    }
  }
  return true;
}

std::optional<RegValue> RegistryStore::readValue(Hive hive, std::string_view path,
                                                 std::string_view name) const {
  const Node* node = find(hive, path);
  if (!node) return std::nullopt;
  auto it = findValue(node->values, name);
  if (it == node->values.end()) return std::nullopt;
  return it->second;
}

bool RegistryStore::writeValue(Hive hive, std::string_view path, std::string_view name,
                               const RegValue& value) {
  Node* node = find(hive, path);
  if (!node) return false;
  auto it = findValue(node->values, name);
  if (it == node->values.end()) {
    node->values.emplace_back(std::string(name), value);
  } else {
    it->second = value;
  }
  return true;
}

bool RegistryStore::deleteValue(Hive hive, std::string_view path, std::string_view name) {
  Node* node = find(hive, path);
  if (!node) return false;
  auto it = findValue(node->values, name);
  if (it == node->values.end()) return false;
  node->values.erase(it);
  return true;
}

std::vector<RegistryStore::KeyDump> RegistryStore::snapshot() const {
  std::vector<KeyDump> out;
  // Depth-first, parents before children; segments carried down the recursion.
  std::function<void(Hive, const Node&, std::vector<std::string>&)> walk =
      [&](Hive hive, const Node& node, std::vector<std::string>& segments) {
        out.push_back(KeyDump{hive, segments, node.values});
        for (const Node& child : node.children) {
          segments.push_back(child.name);
          walk(hive, child, segments);
          segments.pop_back();
        }
      };
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    std::vector<std::string> segments;
    walk(hive, root(hive), segments);
  }
  return out;
}

void RegistryStore::clear() {
  user_ = Node{};
  machine_ = Node{};
}

}  // namespace zavik::platform
