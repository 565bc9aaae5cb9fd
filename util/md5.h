#pragma once
#include <string>
#include <string_view>

namespace zavik::util {

// MD5 of the UTF-8 bytes of text, as 32 lowercase hexadecimal digits.
std::string md5str(std::string_view text);

}  // namespace zavik::util
