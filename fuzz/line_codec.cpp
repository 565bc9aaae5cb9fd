// The decoders of the catalogue's scrambled fields: lengths follow from the
// input length alone, Base64 undoes an encoder, the block swap only moves
// bytes, and every decoder gives the same answer twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/line_codec.h"
#include "fuzz_check.h"

namespace {

using namespace zavik::catalogue;

std::string base64encode(std::string_view bytes) {
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(v >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Bytes base64decode gives for a text of n characters after padding is dropped.
std::size_t decodedSize(std::size_t n) { return n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1); }

std::size_t withoutPadding(std::string_view text) {
  std::size_t n = text.size();
  for (int dropped = 0; dropped < 2 && n > 0 && text[n - 1] == '='; ++dropped) --n;
  return n;
}

std::string sorted(std::string_view text) {
  std::string s(text);
  std::sort(s.begin(), s.end());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string decoded = base64decode(text);
  FUZZ_CHECK(decoded.size() == decodedSize(withoutPadding(text)));
  FUZZ_CHECK(base64decode(base64encode(text)) == text);

  const std::size_t k = size == 0 ? 0 : data[0] % 16;
  const std::string swapped = blockswap(text, k);
  FUZZ_CHECK(swapped.size() == text.size());
  FUZZ_CHECK(sorted(swapped) == sorted(text));
  if (text.size() >= 2 * k) {
    FUZZ_CHECK(blockswap(swapped, k) == text);
    FUZZ_CHECK(swapped.substr(0, k) == text.substr(k, k));
  }
  FUZZ_CHECK(swapped.substr(std::min(text.size(), 2 * k)) == text.substr(std::min(text.size(), 2 * k)));

  // Three rounds of swap-and-decode, each at most 3/4 of its input.
  const std::string ip = decodelineip(text);
  std::size_t bound = text.size();
  for (int round = 0; round < 3; ++round) bound = decodedSize(bound);
  FUZZ_CHECK(ip.size() <= bound);
  FUZZ_CHECK(decodelineip(text) == ip);

  const std::string pass = decodelinepass(text);
  FUZZ_CHECK(pass.size() <= decodedSize(text.size()) / 2);
  FUZZ_CHECK(decodelinepass(text) == pass);
  return 0;
}
