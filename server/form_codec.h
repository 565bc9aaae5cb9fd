#pragma once
// Reading what the client sends: "application/x-www-form-urlencoded" bodies
// and query strings whose percent-decoded bytes are in the service code page.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavik::server {

using Fields = std::vector<std::pair<std::string, std::string>>;

// "%XX" -> byte, "+" -> blank; a "%" not followed by two hex digits is kept.
std::string percentDecode(std::string_view text);

// Splits "a=1&b=2" into fields in order, decoding names and values and
// converting them from the service code page to UTF-8. Empty pieces (as in
// "a=1&&b=2") are skipped; a piece without "=" is a field with an empty value.
Fields parseUrlEncoded(std::string_view text);

// First value of the field named name, or empty.
std::string fieldValue(const Fields& fields, std::string_view name);

}  // namespace zavik::server
