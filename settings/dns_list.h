#pragma once
// The custom DNS list of the settings dialog: one or two IPv4 servers in
// dotted form, separated by a comma (blanks around them allowed).
#include <optional>
#include <string>
#include <string_view>

namespace zavik::settings {

// The list as stored ("a.b.c.d" or "a.b.c.d,e.f.g.h", blanks dropped), or
// nothing when a piece is no IPv4 address, a piece is empty, or there are
// more than two.
std::optional<std::string> customDnsList(std::string_view text);

}  // namespace zavik::settings
