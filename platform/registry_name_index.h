#pragma once
// Finds an entry of a list by its name, without regard to ASCII case, in
// constant time: a hash table of positions in the list (open addressing,
// at most half full). Short lists are not indexed and are scanned, which
// keeps the many small keys of a store cheap in memory.
//
// The index holds positions only: it stays valid while the list only grows
// at the end (call added() after each push_back) and must be rebuilt after
// anything else changes the list (erase, reorder).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace zavik::platform {

class RegistryNameIndex {
 public:
  static constexpr std::size_t kMinIndexed = 16;

  // Position in `list` of the entry whose nameOf(entry) matches `name`, or list.size().
  template <typename List, typename NameOf>
  std::size_t find(const List& list, std::string_view name, NameOf nameOf) const {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < list.size(); ++i)
        if (util::equalsNoCase(nameOf(list[i]), name)) return i;
      return list.size();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return list.size();
      if (util::equalsNoCase(nameOf(list[slot - 1]), name)) return slot - 1;
    }
  }

  // Indexes the list's last entry, just appended.
  template <typename List, typename NameOf>
  void added(const List& list, NameOf nameOf) {
    if (list.size() < kMinIndexed) return;
    if (list.size() * 2 > slots_.size()) {
      rebuild(list, nameOf);
      return;
    }
    insert(hash(nameOf(list.back())), static_cast<std::uint32_t>(list.size()));
  }

  template <typename List, typename NameOf>
  void rebuild(const List& list, NameOf nameOf) {
    slots_.clear();
    if (list.size() < kMinIndexed) {
      slots_.shrink_to_fit();
      return;
    }
    std::size_t capacity = 2 * kMinIndexed;
    while (capacity < list.size() * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    for (std::size_t i = 0; i < list.size(); ++i) insert(hash(nameOf(list[i])), static_cast<std::uint32_t>(i + 1));
  }

 private:
  // FNV-1a over the ASCII-lowered bytes, so names equal without regard to case hash alike.
  static std::size_t hash(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) {
      h ^= static_cast<unsigned char>(util::asciiLower(c));
      h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  void insert(std::size_t h, std::uint32_t slotValue) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slotValue;
  }

  std::vector<std::uint32_t> slots_;  // position + 1; 0 marks a free slot
};

}  // namespace zavik::platform
