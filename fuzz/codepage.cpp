// The service code page conversion: whatever the service sends becomes valid
// UTF-8, ASCII passes unchanged both ways, and text that came from the code
// page goes back to the same bytes (characters it cannot hold as "?").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "util/codepage.h"
#include "util/utf8.h"

namespace {

using namespace zavik::util;

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string withQuestionMarks(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = decodeUtf8(utf8.substr(i));
    FUZZ_CHECK(c.length > 0);
    if (c.cp == 0xFFFD) out += '?';
    else out.append(utf8.substr(i, c.length));
    i += c.length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = fromServiceCodePage(bytes);
  FUZZ_CHECK(isValidUtf8(utf8));
  FUZZ_CHECK(utf8.size() <= 3 * bytes.size());
  if (isAscii(bytes)) FUZZ_CHECK(utf8 == bytes);
  // Back to the code page and again: the same characters.
  FUZZ_CHECK(fromServiceCodePage(toServiceCodePage(utf8)) == withQuestionMarks(utf8));

  // The other way, from text that may not be UTF-8 at all.
  const std::string service = toServiceCodePage(bytes);
  FUZZ_CHECK(service.size() <= bytes.size());
  if (isAscii(bytes)) FUZZ_CHECK(service == bytes);
  FUZZ_CHECK(isValidUtf8(fromServiceCodePage(service)));
  return 0;
}
