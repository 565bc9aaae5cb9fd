#pragma once
// A hash index from names to positions in a caller's list, found without
// regard to ASCII letter case. The index keeps no text: the caller stores the
// names and hands a name-of-position function to each call, so a name costs
// one 16-byte slot and no allocation of its own.
//
// Open addressing with linear probing in a power-of-two table kept at most
// three quarters full. Slots keep the full hash, so growing never hashes a
// name again and a probe compares text only when the hashes agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zavik::util {

namespace detail {

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Up to 8 bytes, zero-padded; never reads past p + n.
inline std::uint64_t loadTail(const char* p, std::size_t n) {
  std::uint64_t w = 0;
  if (n != 0) std::memcpy(&w, p, n);
  return w;
}

// Eight bytes at once: "A".."Z" become "a".."z", every other byte stays.
inline std::uint64_t lower8(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low7 = x & (0x7f * kOnes);
  const std::uint64_t aboveZ = low7 + (0x7f - 'Z') * kOnes;  // bit 7 set where low7 > 'Z'
  const std::uint64_t fromA = low7 + (0x80 - 'A') * kOnes;   // bit 7 set where low7 >= 'A'
  const std::uint64_t upper = fromA & ~aboveZ & ~x & (0x80 * kOnes);
  return x | (upper >> 2);  // bit 7 -> bit 5 (0x20) of the same byte
}

}  // namespace detail

// Hash of the name as if lower-cased (ASCII). Not keyed: it spreads names
// over a table, it does not resist chosen collisions.
inline std::uint64_t noCaseHash(std::string_view s) noexcept {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ull;
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = n * kMul;
  for (; n >= 8; p += 8, n -= 8) {
    h = (h ^ detail::lower8(detail::load8(p))) * kMul;
    h ^= h >> 32;
  }
  h = (h ^ detail::lower8(detail::loadTail(p, n))) * kMul;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 32);
}

inline bool sameNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8)
    if (detail::lower8(detail::load8(p)) != detail::lower8(detail::load8(q))) return false;
  return detail::lower8(detail::loadTail(p, n)) == detail::lower8(detail::loadTail(q, n));
}

class NoCaseIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Position of name (hash = noCaseHash(name)), or npos.
  template <class NameAt>
  std::size_t find(std::string_view name, std::uint64_t hash, const NameAt& nameAt) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.positionPlusOne == 0) return npos;
      if (s.hash == hash && sameNoCase(nameAt(s.positionPlusOne - 1), name)) return s.positionPlusOne - 1;
    }
  }

  // Position of name if it is indexed; otherwise indexes it at position
  // fresh (the caller then stores the name there) and returns fresh.
  template <class NameAt>
  std::size_t findOrAdd(std::string_view name, std::uint64_t hash, std::size_t fresh, const NameAt& nameAt) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.positionPlusOne == 0) {
        s = Slot{hash, fresh + 1};
        ++count_;
        return fresh;
      }
      if (s.hash == hash && sameNoCase(nameAt(s.positionPlusOne - 1), name)) return s.positionPlusOne - 1;
    }
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t positionPlusOne = 0;  // 0: empty
  };

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 8 : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.positionPlusOne == 0) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].positionPlusOne != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace zavik::util
