#pragma once
// The address a game page of the account service navigates to when the user
// picks a game: ".../p.php#WebGameJqId=KEY#name=GAME#area=AREA#zone=ZONE",
// the values percent-encoded in the charset the page declared.
#include <optional>
#include <string>
#include <string_view>

namespace zavik::catalogue {

// True when the address marks a pick ("WebGameJqId" in any letter case).
bool isPickAddress(std::string_view address);

struct GamePick {
  std::string routeid;  // route-list key (section name of the route lists)
  std::string name;     // game name
  std::string area;     // region
  std::string zone;     // zone or server
};

// The four values of a pick address as the page reported it: the address is
// split at every "#" first, so an escaped "#", "=" or blank inside a value
// stays in it; parts 2 to 5 (counted from 1) each give the text after their
// first "=", without blanks around it and read with decodeNavigatedAddress
// in the page's charset. A value written in double quotes (two quotes
// inside stand for one) loses its quotes, as does a part written so.
// Nothing when a part or its "=" is missing.
std::optional<GamePick> parsePickAddress(std::string_view address, std::string_view charset);

// A completed navigation address as the user would read it: every run of
// %XX escapes becomes the bytes it stands for, read in the character set the
// page declared ("GBK" and its relatives, or "UTF-8"); everything else of
// the address passes unchanged. Bytes that are not valid in the declared set
// but are valid in the other are read in the other; an unknown or empty
// charset reads UTF-8 first. Never fails: what cannot be read becomes U+FFFD.
std::string decodeNavigatedAddress(std::string_view address, std::string_view charset);

}  // namespace zavik::catalogue
