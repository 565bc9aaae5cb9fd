/*
 * Produces the scrambled texts the client's decoders expect, built from two primitives: Base64
 * encoding and the inverse of the client's block swap. Each encoder chains "encode, then unswap"
 * steps in the reverse order of the decoder's rounds, with the block size of each step matching
 * the round it undoes.
 */
#include "server/line_scrambler.h"

#include <cstdint>

namespace zavik::server {
namespace {

std::string encodeThenUnswap(std::string_view text, std::size_t k) {
  return unblockswap(base64encode(text), k);
}

}  // namespace

std::string base64encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every 3 input bytes, rounded up, become 4 output characters, e.g. 5 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  // rest is 0, 1 or 2; one leftover byte gives two characters and "==", two give three characters
  // and one "=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) v |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string unblockswap(std::string_view text, std::size_t k) {
  const std::size_t n = text.size();
  if (n <= k) return std::string(text);
  // E.g. k = 4, n = 6: the swapped text "efabcd" becomes "abcdef" by taking its last 4 characters,
  // then its first 2.
  if (n < 2 * k) {
    // The swap moved the first k characters behind the remaining n - k.
    std::string out(text.substr(n - k));
    out.append(text.substr(0, n - k));
    return out;
  }
  // Two full blocks: the swap is its own inverse.
  std::string out(text.substr(k, k));
  out.append(text.substr(0, k));
  out.append(text.substr(2 * k));
  return out;
}

std::string encodelineip(std::string_view address) {
  std::string s = encodeThenUnswap(address, 4);
  s = encodeThenUnswap(s, 7);
  return encodeThenUnswap(s, 5);
}

std::string encodelinepass(std::string_view password, std::string_view filler) {
  // The filler is cut or padded with '0' to exactly 8 characters, the count the decoder drops
  // between its rounds.
  std::string pad(filler.substr(0, 8));
  pad.resize(8, '0');
  std::string s = encodeThenUnswap(password, 3);
  s = encodeThenUnswap(s, 6);
  s = pad + s;
  s = encodeThenUnswap(s, 5);
  s = encodeThenUnswap(s, 6);
  // The outermost four rounds are plain Base64 with no swap.
  for (int round = 0; round < 4; ++round) s = base64encode(s);
  return s;
}

std::string encodelineuser(std::string_view user) { return base64encode(base64encode(user)); }

}  // namespace zavik::server
