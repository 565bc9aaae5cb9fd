// A catalogue entry as the line tree reads it, and the integer conversion
// behind its mode-2 flag: a record is made exactly when the value is not
// empty and its flag is an integer; its fields are the entry's pieces; an
// integer reads back as what was written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/line_codec.h"
#include "catalogue/line_record.h"
#include "fuzz_check.h"
#include "util/convert.h"

namespace {

using namespace zavik;

// Decimal with an optional sign and blanks (space, tab) around it, in 32 bits.
std::optional<long long> referenceInt(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > 2147483647LL) return std::nullopt;
  return value;
}

void checkInteger(std::string_view text) {
  const std::optional<int> got = util::tryToInt(text);
  const std::optional<long long> want = referenceInt(text);
  FUZZ_CHECK(got.has_value() == want.has_value());
  if (!got) {
    bool threw = false;
    try {
      (void)util::toInt(text);
    } catch (const util::ConvertError&) {
      threw = true;
    }
    FUZZ_CHECK(threw);
    return;
  }
  FUZZ_CHECK(*got == *want);
  FUZZ_CHECK(util::toInt(text) == *got);
  FUZZ_CHECK(util::tryToInt(std::to_string(*got)) == got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int langmode = data[0] % 3;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  // "name=value" as in the catalogue; without "=" the whole text is the value.
  const std::size_t eq = rest.find('=');
  const std::string_view name = eq == std::string_view::npos ? std::string_view{} : rest.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? rest : rest.substr(eq + 1);

  checkInteger(value);

  std::optional<ui::ps> record;
  bool threw = false;
  try {
    record = catalogue::makelinerecord(name, value, langmode);
  } catch (const util::ConvertError&) {
    threw = true;
  }
  if (value.empty()) {
    FUZZ_CHECK(!record && !threw);
    return 0;
  }
  if (threw) return 0;
  FUZZ_CHECK(record.has_value());
  FUZZ_CHECK(record->name == name);
  FUZZ_CHECK(record->delay == "NA" && record->losttimes == 0);
  FUZZ_CHECK(record->l2tpstatus == catalogue::l2tptext(true, langmode) ||
             record->l2tpstatus == catalogue::l2tptext(false, langmode));
  FUZZ_CHECK(record->onlinerate.find(',') == std::string::npos && record->marknum.find(',') == std::string::npos);
  FUZZ_CHECK(value.find(record->onlinerate) != std::string_view::npos);
  FUZZ_CHECK(record->ip.size() <= value.size());
  return 0;
}
