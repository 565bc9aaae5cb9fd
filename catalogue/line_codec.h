#pragma once
// Decoders of the scrambled fields the account service hands out: the line
// server address of a catalogue entry and the dial password of a line check.
// The service scrambles with Base64 rounds and block swaps; these undo them.
// All texts are byte strings: a decoded round may hold any byte value.
#include <cstddef>
#include <string>
#include <string_view>

namespace zavik::catalogue {

// Base64 with the standard alphabet. Up to two trailing "=" are dropped;
// each complete group of four gives three bytes, a remainder of two or three
// characters gives one or two bytes, a single leftover character nothing.
// Characters outside the alphabet are not rejected and count as value 0.
std::string base64decode(std::string_view text);

// Exchanges the first k characters with the next k and keeps the rest.
// A text shorter than 2k gives shorter blocks (the second possibly empty).
std::string blockswap(std::string_view text, std::size_t k);

// Catalogue field 1 -> server address: (swap 5, decode), (swap 7, decode),
// (swap 4, decode).
std::string decodelineip(std::string_view text);

// Line-check password part -> dial password: four plain decodes, (swap 6,
// decode), (swap 5, decode), drop 8 characters, (swap 6, decode), (swap 3, decode).
std::string decodelinepass(std::string_view text);

}  // namespace zavik::catalogue
