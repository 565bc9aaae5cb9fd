#pragma once
// The text replies of the service scripts that do not depend on accounts:
// the server-check line, the line catalogue, the route lists and the
// line-check answers. Texts are UTF-8; the service encodes them for the wire.
#include <string>
#include <string_view>

#include "server/demo_data.h"

namespace zavik::server {

// Line-check answers: dial with the account itself; "user MARKER05 password"
// (per-line user and password); "x MARKER04 user" (per-line user, the
// account's own password).
inline constexpr std::string_view kOwnAccountToken = "b7e19d0a6kqw734f0c91ad5b8e60f3d2";
inline constexpr std::string_view kLineCredentialsMarker = "6d2e9b07c4f1a835e0d7b29c6a1e4d05";
inline constexpr std::string_view kLineUserMarker = "6d2e9b07c4f1a835e0d7b29c6a1e4d04";

// Fields of the server-check reply; empty host and download address stand
// for the service's own address, an empty userpeerip for the address the
// request came from (the user's address as the service sees it).
struct CheckReply {
  std::string userpeerip;
  std::string bypassip = "127.0.0.2";
  std::string latestversion = "2.8";
  std::string updatemode = "1";
  std::string gamerouteswitch = "2";
  std::string host;
  std::string downloadurl;
  std::string changeipswitch = "2";
};

// "userpeerip-bypassip|latest-mode-switch|host|(download)|changeipswitch",
// with ownHost ("127.0.0.1:PORT") filling the empty host and download fields
// and peer the empty userpeerip.
std::string checkReplyText(const CheckReply& reply, std::string_view ownHost, std::string_view peer = "127.0.0.1");

// Where the lines' servers are: by default each line's own address (in
// 127.0.0.0/8); moved into a /24 network, each line keeps its last number
// ("10.99.0." + "11"), so real servers can answer on those addresses.
// linePrefix is "A.B.C." or empty for the lines' own addresses.
std::string servedAddress(const DemoLine& line, std::string_view linePrefix);
// "A.B.C.0/24" (the host part may be anything) -> "A.B.C."; empty when the
// text is not a dotted IPv4 /24 network.
std::string linePrefixOf(std::string_view network);

// INI catalogue: one section per area, "line=scrambled,rate,l2tp,credmode".
// The refresh variant also lists the refresh-only lines.
std::string catalogueDocument(Lang lang, bool refresh, std::string_view linePrefix = {});

// INI route lists: the all-games section first, then one section per game
// key with "n=destination|mask" entries.
std::string routeListDocument(Lang lang);

// The catalogue line served at that plain address, or null.
const DemoLine* findLine(std::string_view address, std::string_view linePrefix = {});

// The line-check answer for a line (the account was already accepted).
std::string lineCheckReply(const DemoLine& line);

}  // namespace zavik::server
