#pragma once
// Scrambles line addresses and dial credentials the way the client's decoders
// (catalogue/line_codec.h) undo them: each decoding round "swap, Base64
// decode" is inverted by "Base64 encode, inverse swap", applied in reverse
// order.
#include <cstddef>
#include <string>
#include <string_view>

namespace zavik::server {

// Standard Base64 with "=" padding.
std::string base64encode(std::string_view bytes);

// Inverse of catalogue::blockswap(text, k) for every text length (a text
// between k and 2k characters is rotated by the swap, not mirrored).
std::string unblockswap(std::string_view text, std::size_t k);

// decodelineip(encodelineip(a)) == a.
std::string encodelineip(std::string_view address);

// decodelinepass(encodelinepass(p)) == p. The decoder drops 8 characters in
// the middle of its rounds; filler supplies them (cut or padded to 8).
std::string encodelinepass(std::string_view password, std::string_view filler = "Zv#demo8");

// The dial user name of the line-check reply: Base64 applied twice.
std::string encodelineuser(std::string_view user);

}  // namespace zavik::server
