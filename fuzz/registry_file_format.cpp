// The registry file: whatever a damaged or hostile file holds, what loads
// from it is written back as a file that loads again, completely (no line
// skipped), into the same keys and values. Escaping round-trips any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/posix/registry_file_format.h"
#include "platform/registry_store.h"

namespace {

using namespace zavik::platform;
using namespace zavik::platform::posix;

bool sameStore(const RegistryStore& a, const RegistryStore& b) {
  const auto x = a.snapshot();
  const auto y = b.snapshot();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].hive != y[i].hive || x[i].segments != y[i].segments || x[i].values != y[i].values) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  RegistryStore first;
  const std::size_t skipped = parseRegistry(text, first);
  FUZZ_CHECK(skipped <= size + 1);
  const std::string written = formatRegistry(first);

  RegistryStore second;
  FUZZ_CHECK(parseRegistry(written, second) == 0);
  FUZZ_CHECK(sameStore(first, second));
  FUZZ_CHECK(formatRegistry(second) == written);

  // Escaped text holds no byte that could end a field or a line.
  const std::string escaped = escapeRegistryText(text);
  for (char c : escaped) FUZZ_CHECK(c != '"' && c != '\n' && c != '\r' && c != '\\' && c != '[' && c != ']');
  std::string back;
  FUZZ_CHECK(unescapeRegistryText(escaped, back));
  FUZZ_CHECK(back == text);
  return 0;
}
