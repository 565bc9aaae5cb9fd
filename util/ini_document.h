#pragma once
// An INI document as the service sends it (line catalogue, route lists),
// kept in memory and read on demand.
//
// Parsing rules:
// - Lines end at CR, LF or CR LF, in any mix (util::LineSplitter). A UTF-8
//   byte order mark at the start of the document is dropped. Each line is
//   trimmed of blanks and control characters (util::trim). Empty lines and
//   lines starting with ";" are ignored.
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
//
// The document keeps one copy of the text; names, keys and values are
// positions in it, so parsing allocates per section rather than per line.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/no_case_index.h"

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
  // A piece of text_ by position, valid in every copy of the document.
  struct Span {
    std::size_t pos = 0;
    std::size_t size = 0;
  };
  struct EntrySpan {
    Span key;
    Span value;
  };
  struct Section {
    Span name;
    std::vector<EntrySpan> entries;
    NoCaseIndex keyIndex;  // key -> position in entries
  };

  std::string_view view(Span s) const { return std::string_view(text_).substr(s.pos, s.size); }
  Span spanOf(std::string_view piece) const {
    return Span{static_cast<std::size_t>(piece.data() - text_.data()), piece.size()};
  }
  Entry entryAt(const EntrySpan& e) const { return Entry{std::string(view(e.key)), std::string(view(e.value))}; }
  const Section* find(std::string_view section) const;

  std::string text_;
  std::vector<Section> sections_;
  NoCaseIndex sectionIndex_;  // name -> position in sections_
};

}  // namespace zavik::util
