#pragma once
// Text to integer as the client's stored values and replies use it: decimal
// with an optional sign and surrounding blanks. Anything else, or a value
// outside 32 bits, is a conversion error.
#include <optional>
#include <stdexcept>
#include <string_view>

namespace zavik::util {

class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::optional<int> tryToInt(std::string_view text);
// Throws ConvertError when text is not an integer.
int toInt(std::string_view text);

}  // namespace zavik::util
