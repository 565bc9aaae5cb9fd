#pragma once
// The address a game page of the account service navigates to when the user
// picks a game: ".../p.php#WebGameJqId=KEY#name=GAME#area=AREA#zone=ZONE".
// The service's pages are written for the splitting rules below (the same
// as the string lists of the original client's platform), so they are kept
// exactly, including a blank ending a piece.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavik::catalogue {

// Splits text at every delimiter, where also a blank or control character
// ends a piece, a piece that begins with a double quote runs to its closing
// quote (two quotes inside stand for one), an empty piece between two
// delimiters counts, and a delimiter at the very end adds an empty piece.
// Blanks and control characters before a piece are skipped; a NUL ends the
// text.
std::vector<std::string> splitDelimited(std::string_view text, char delimiter);

// True when the address marks a pick ("WebGameJqId" in any letter case).
bool isPickAddress(std::string_view address);

struct GamePick {
  std::string routeid;  // route-list key (section name of the route lists)
  std::string name;     // game name
  std::string area;     // region
  std::string zone;     // zone or server
};

// The four values of a pick address (parts 2 to 5 of the "#" split, each the
// piece after its "="), or nothing when a part or its value is missing.
std::optional<GamePick> parsePickAddress(std::string_view address);

// A completed navigation address as the user would read it: every run of
// %XX escapes becomes the bytes it stands for, read in the character set the
// page declared ("GBK" and its relatives, or "UTF-8"); everything else of
// the address passes unchanged. Bytes that are not valid in the declared set
// but are valid in the other are read in the other; an unknown or empty
// charset reads UTF-8 first. Never fails: what cannot be read becomes U+FFFD.
std::string decodeNavigatedAddress(std::string_view address, std::string_view charset);

}  // namespace zavik::catalogue
