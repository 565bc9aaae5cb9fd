#pragma once
// Text form of the file-backed registry. Line oriented, close to a .reg
// export, and able to carry any bytes in key names, value names and values:
//
//   Zavik Registry 1
//
//   [HKCU\Software\zaviknodraclient]
//   "savepassword"=dword:00000001
//   "username"=sz:"张三 %22san%22"
//   @=sz:"the key's default value"
//
// Every name and text is escaped byte by byte: printable ASCII and
// well-formed UTF-8 stay as they are except % " \ [ ], which (like control
// characters and any other byte) become %HH. So a line never holds a raw
// newline and a quote always ends its field. Each hive's root appears only
// when it has values; every other key appears, with or without values, so
// empty keys survive.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

namespace zavik::platform::posix {

inline constexpr std::string_view kRegistryFileHeader = "Zavik Registry 1";

std::string formatRegistry(const RegistryStore& store);

// Loads every well-formed line into `into` (which is not cleared first).
// Malformed lines are skipped, and so are the values under a malformed key
// line, rather than landing in the previous key. Returns the count of
// skipped lines (a missing or wrong header counts as one).
std::size_t parseRegistry(std::string_view text, RegistryStore& into);

// %HH escaping as described above; unescape fails (false) on a bad sequence.
std::string escapeRegistryText(std::string_view raw);
bool unescapeRegistryText(std::string_view escaped, std::string& out);

}  // namespace zavik::platform::posix
