// The demo service's form decoder: fields come out as valid UTF-8, one per
// non-empty "&" piece in order, and percent-encoded bytes decode to exactly
// themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "server/form_codec.h"
#include "util/codepage.h"
#include "util/utf8.h"

namespace {

using namespace zavik;

std::string percentEncodeAll(std::string_view bytes) {
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::size_t nonEmptyPieces(std::string_view text) {
  std::size_t count = 0, start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string decoded = server::percentDecode(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  FUZZ_CHECK(server::percentDecode(percentEncodeAll(text)) == text);

  const server::Fields fields = server::parseUrlEncoded(text);
  FUZZ_CHECK(fields.size() == nonEmptyPieces(text));
  for (const auto& [name, value] : fields) FUZZ_CHECK(util::isValidUtf8(name) && util::isValidUtf8(value));
  if (!fields.empty()) FUZZ_CHECK(server::fieldValue(fields, fields.front().first) == fields.front().second);

  // A value the client encoded (code page bytes, every byte escaped) reads back.
  const std::string sent = util::toServiceCodePage(text);
  const server::Fields one = server::parseUrlEncoded("UserID=" + percentEncodeAll(sent) + "&&x");
  FUZZ_CHECK(one.size() == 2);
  FUZZ_CHECK(server::fieldValue(one, "UserID") == util::fromServiceCodePage(sent));
  FUZZ_CHECK(one[1].first == "x" && one[1].second.empty());
  return 0;
}
