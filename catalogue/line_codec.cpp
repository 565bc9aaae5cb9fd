/*
 * Decodes the catalogue's encoded line fields. base64decode is a lenient Base64 decoder, and
 * blockswap exchanges a text's first two k-byte blocks. decodelineip and decodelinepass each run a
 * fixed sequence of swaps and decodes, for the address and the password respectively.
 */
#include "catalogue/line_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zavik::catalogue {
namespace {

// Value of every byte in the Base64 alphabet; bytes outside it read as 0, so
// a malformed field still decodes to something without any bounds risk.
constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kValues = makeTable();

unsigned value(char c) { return kValues[static_cast<unsigned char>(c)]; }

std::string swapThenDecode(std::string_view text, std::size_t k) { return base64decode(blockswap(text, k)); }

}  // namespace

std::string base64decode(std::string_view text) {
  std::size_t n = text.size();
  // At most two trailing '=' are dropped: "QQ==" leaves n = 2.
  for (int dropped = 0; dropped < 2 && n > 0 && text[n - 1] == '='; ++dropped) --n;

  std::string out;
  out.reserve(n / 4 * 3 + 2);
  std::size_t i = 0;
  // Each full group of four characters gives three bytes; the 0xFF mask keeps only the low byte of
  // a << 2.
  for (; i + 4 <= n; i += 4) {
    const unsigned a = value(text[i]), b = value(text[i + 1]);
    const unsigned c = value(text[i + 2]), d = value(text[i + 3]);
    out.push_back(static_cast<char>(((a << 2) | (b >> 4)) & 0xFF));
    out.push_back(static_cast<char>((((b & 15) << 4) | (c >> 2)) & 0xFF));
    out.push_back(static_cast<char>((((c & 3) << 6) | d) & 0xFF));
  }
  const std::size_t rest = n - i;
  // A leftover of two characters gives one byte, and three give two. For "QQ", a = b = 16, giving
  // (16 << 2) | (16 >> 4) = 65. A single leftover character is dropped.
  if (rest >= 2) {
    const unsigned a = value(text[i]), b = value(text[i + 1]);
    out.push_back(static_cast<char>(((a << 2) | (b >> 4)) & 0xFF));
    if (rest == 3) {
      const unsigned c = value(text[i + 2]);
      out.push_back(static_cast<char>((((b & 15) << 4) | (c >> 2)) & 0xFF));
    }
  }
  return out;
}

std::string blockswap(std::string_view text, std::size_t k) {
  const std::size_t first = std::min(k, text.size());
  // Short text is clamped: "abcdefg" with k = 5 gives "fgabcde", and text no longer than k comes
  // back unchanged.
  const std::size_t second = std::min(k, text.size() - first);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(first, second));
  out.append(text.substr(0, first));
  out.append(text.substr(first + second));
  return out;
}

std::string decodelineip(std::string_view text) {
  std::string s = swapThenDecode(text, 5);
  s = swapThenDecode(s, 7);
  return swapThenDecode(s, 4);
}

std::string decodelinepass(std::string_view text) {
  std::string s(text);
  for (int round = 0; round < 4; ++round) s = base64decode(s);
  s = swapThenDecode(s, 6);
  s = swapThenDecode(s, 5);
  // The first 8 bytes are discarded; 8 or fewer leave an empty string.
  s = s.size() > 8 ? s.substr(8) : std::string();
  s = swapThenDecode(s, 6);
  return swapThenDecode(s, 3);
}

}  // namespace zavik::catalogue
