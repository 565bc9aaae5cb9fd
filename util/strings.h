#pragma once
// The client's text helper: an object that holds one text and splits or
// edits it. Nearly every reply, catalogue entry and table row is parsed
// through splitfive / splitten.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zavik::util {

// Splits text at every exact, case-sensitive occurrence of delim (any length):
// pieces before a delimiter are kept only when non-empty, the rest after the
// last delimiter is always kept (even empty), and at most n pieces are
// returned. An empty delimiter never matches: the whole text is one piece.
std::vector<std::string> splitn(std::string_view text, std::string_view delim, std::size_t n);

class strings {
 public:
  strings() = default;
  explicit strings(std::string text) : f_string(std::move(text)) {}
  explicit strings(int value) : f_string(std::to_string(value)) {}

  void settext(std::string text) { f_string = std::move(text); }
  const std::string& gettext() const { return f_string; }

  // Fields 1..N of the held text (missing fields are empty); the text is unchanged.
  std::array<std::string, 5> splitfive(std::string_view delim) const;
  std::array<std::string, 10> splitten(std::string_view delim) const;

  enum ReplaceFlags { rfReplaceAll = 1, rfIgnoreCase = 2 };
  // The held text with oldText replaced by newText (every occurrence with
  // rfReplaceAll, else the first; ASCII case folded with rfIgnoreCase). With
  // store the result also becomes the held text.
  std::string replacetext(std::string_view oldText, std::string_view newText, bool store, int flags);

 protected:
  std::string f_string;
};

}  // namespace zavik::util
