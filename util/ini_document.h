#pragma once
// An INI document as the service sends it (line catalogue, route lists),
// kept in memory and read on demand.
//
// Parsing rules:
// - Lines end at "\n"; a "\r" before it (CRLF) is dropped. Each line is
//   trimmed of blanks and control characters (util::trim). Empty lines and lines starting with
//   ";" are ignored.
// - A line starting with "[" and ending with "]" opens a section; its name is
//   the text between the brackets, trimmed ("[]" is a section named "").
//   Text before the first section is ignored.
// - Inside a section, a line with "=" is an entry: key = text before the
//   first "=", value = text after it, both trimmed.
// Decisions where the service's format leaves room:
// - A section that appears again is merged into its first occurrence: its
//   entries are appended there and it keeps the first position and spelling.
// - A key that appears again in a section (also across merged parts): the
//   first value wins and the key is listed once.
// - A line without "=" inside a section, and an entry with an empty key, are
//   ignored.
// Section and key names are compared without regard to ASCII letter case;
// document order is preserved. Any bytes are accepted (NUL, invalid UTF-8):
// they are kept as they are. Lookups go through hash indexes, so large
// documents stay fast. A plain copyable value.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zavik::util {

class IniDocument {
 public:
  using Entry = std::pair<std::string, std::string>;

  IniDocument() = default;
  static IniDocument parse(std::string_view text);

  bool empty() const { return sections_.empty(); }
  std::vector<std::string> sectionNames() const;
  bool hasSection(std::string_view section) const;
  std::vector<std::string> keys(std::string_view section) const;
  std::vector<Entry> entries(std::string_view section) const;
  std::string value(std::string_view section, std::string_view key, std::string_view def = "") const;

 private:
  // Case-insensitive (ASCII) hashing and equality with string_view lookup,
  // so a lookup needs no lower-cased copy of the name.
  struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  using Index = std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual>;

  struct Section {
    std::string name;
    std::vector<Entry> entries;
    Index keyIndex;  // key -> position in entries
  };

  const Section* find(std::string_view section) const;

  std::vector<Section> sections_;
  Index sectionIndex_;  // name -> position in sections_
};

}  // namespace zavik::util
