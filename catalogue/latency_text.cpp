#include "catalogue/latency_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "i18n/language.h"
#include "util/strings.h"

namespace zavik::catalogue {

std::string delaytext(int roundTripMs) {
  const std::int64_t t = std::max(roundTripMs, 0);
  return std::to_string(t * 9 / 10);
}

std::string nopingtext(int langmode) { return i18n::tr(langmode, "禁ping", "Unknown"); }

std::string replyline(std::string_view label, int t) {
  if (t >= 1000) return "Request timed out.";
  std::string line(label);
  if (t <= 0) return line + ":  time<1 ms";
  char number[32];
  std::snprintf(number, sizeof number, "=%d ms", t);
  return line + ":  time" + number;
}

std::string replylabel(std::string_view lineName) {
  if (lineName.find(',') == std::string_view::npos) return std::string(lineName);
  // The pieces before the last comma count only when non-empty; the last is
  // taken as it is.
  return util::splitn(lineName, ",", 1).front();
}

}  // namespace zavik::catalogue
