#pragma once
// Text conversion between the client's UTF-8 and the code page the account
// service speaks: the ANSI code page of Chinese Windows machines (936, GBK).
// Every body read from the service and every form value sent to it passes
// through here, so the choice of code page lives in this one place.
#include <string>
#include <string_view>

namespace zavik::util {

// iconv name of the service's code page (Windows code page 936).
inline constexpr const char* kServiceCodePage = "GBK";

// Service bytes -> UTF-8. ASCII passes unchanged; every byte that does not
// start a valid character, and a multibyte character cut off at the end,
// becomes U+FFFD. The whole input is always converted.
std::string fromServiceCodePage(std::string_view bytes);

// UTF-8 -> service bytes. A character the code page cannot express, and a
// malformed UTF-8 sequence, becomes "?". The whole input is always converted.
std::string toServiceCodePage(std::string_view utf8);

}  // namespace zavik::util
