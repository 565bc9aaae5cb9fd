#pragma once
// The texts the latency tests show.
#include <string>
#include <string_view>

namespace zavik::catalogue {

// The delay column's text for a round trip: 9/10 of it in whole
// milliseconds, rounded down (100 ms shows "90", 1 ms shows "0").
std::string delaytext(int roundTripMs);

// The delay column's text for a line that did not answer.
std::string nopingtext(int langmode);

// One list line of the single test for a round trip of t ms:
// "label:  time=37 ms", "label:  time<1 ms" for 0, "Request timed out." from 1000 on.
std::string replyline(std::string_view label, int t);

// The label of the single test's lines: the line name, or its first
// non-empty comma-separated piece when it has commas.
std::string replylabel(std::string_view lineName);

}  // namespace zavik::catalogue
