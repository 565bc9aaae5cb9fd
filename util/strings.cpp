#include "util/strings.h"
#include "util/text.h"

#include <cstddef>

namespace zavik::util {

namespace {

// First position at or after from where needle occurs in hay, or npos.
std::size_t findFrom(std::string_view hay, std::string_view needle, std::size_t from, bool ignoreCase) {
  return ignoreCase ? findNoCase(hay, needle, from) : hay.find(needle, from);
}

template <std::size_t N>
std::array<std::string, N> splitFixed(const std::string& text, std::string_view delim) {
  std::array<std::string, N> out{};
  auto pieces = splitn(text, delim, N);
  for (std::size_t i = 0; i < pieces.size(); ++i) out[i] = std::move(pieces[i]);
  return out;
}

}  // namespace

std::vector<std::string> splitn(std::string_view text, std::string_view delim, std::size_t n) {
  std::vector<std::string> pieces;
  if (n == 0) return pieces;
  if (delim.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  // Walk an offset instead of cutting the front of the text: same result,
  // no quadratic copying on long replies.
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(delim, start);
    if (at == std::string_view::npos) break;
    if (at > start) {
      pieces.emplace_back(text.substr(start, at - start));
      // Pieces beyond n are dropped anyway, so there is nothing more to look at.
      if (pieces.size() == n) return pieces;
    }
    start = at + delim.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::array<std::string, 5> strings::splitfive(std::string_view delim) const {
  return splitFixed<5>(f_string, delim);
}

std::array<std::string, 10> strings::splitten(std::string_view delim) const {
  return splitFixed<10>(f_string, delim);
}

std::string strings::replacetext(std::string_view oldText, std::string_view newText, bool store, int flags) {
  const bool all = (flags & rfReplaceAll) != 0;
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  std::string result;
  if (oldText.empty()) {
    // Nothing to look for: the text comes back as it is.
    result = f_string;
  } else {
    const std::string_view src(f_string);
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = findFrom(src, oldText, start, ignoreCase);
      if (at == std::string_view::npos) break;
      result.append(src.substr(start, at - start));
      result.append(newText);
      start = at + oldText.size();
      if (!all) break;
    }
    result.append(src.substr(start));
  }
  if (store) f_string = result;
  return result;
}

}  // namespace zavik::util
