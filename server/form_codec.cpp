/*
 * Decodes what the client sends. percentDecode turns escapes into raw bytes, and parseUrlEncoded
 * splits a form body or query string on "&" and "=", decoding each side and converting it from the
 * service code page to UTF-8. fieldValue then looks a name up in the resulting ordered list.
 */
#include "server/form_codec.h"

#include "util/codepage.h"
#include "util/hex.h"

namespace zavik::server {
namespace {

using util::hexDigitValue;

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Fields parseUrlEncoded(std::string_view text) {
  Fields fields;
  std::size_t start = 0;
  // The bound is <= so the piece after the last "&" is handled; for "a&" the trailing empty piece
  // is skipped and an empty text yields no fields.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      fields.emplace_back(util::fromServiceCodePage(percentDecode(name)),
                          util::fromServiceCodePage(percentDecode(value)));
    }
    start = end + 1;
  }
  return fields;
}

std::string fieldValue(const Fields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    // parseUrlEncoded keeps duplicate names, and only the first match is returned.
    if (key == name) return value;
  }
  return {};
}

}  // namespace zavik::server
