/*
 * Converts a RegistryStore to and from the line-oriented text format, and supplies the %HH
 * escaping used in both directions. formatRegistry walks the store with forEachKey and writes the
 * header, one bracketed line per key and one name=value line per value. parseRegistry reads line
 * by line and treats the last well-formed key line as the target for the value lines after it; it
 * counts every line it has to skip. The private helpers come in pairs: hiveTag with hiveFromTag,
 * formatValue with parseValue, and escapeRegistryText with unescapeRegistryText.
 */
#include "platform/posix/registry_file_format.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "util/hex.h"
#include "util/utf8.h"

namespace zavik::platform::posix {

namespace {

using util::hexDigitUpper;
using util::hexDigitValue;

std::string_view hiveTag(Hive hive) { return hive == Hive::CurrentUser ? "HKCU" : "HKLM"; }

std::optional<Hive> hiveFromTag(std::string_view tag) {
  if (tag == "HKCU") return Hive::CurrentUser;
  if (tag == "HKLM") return Hive::LocalMachine;
  return std::nullopt;
}

// Text becomes sz:"…" with its contents escaped. A dword is always eight lowercase hex digits,
// filled from the last character backward four bits at a time, e.g. 0xABC gives dword:00000abc.
std::string formatValue(const RegValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return "sz:\"" + escapeRegistryText(*text) + "\"";
  const std::uint32_t n = std::get<std::uint32_t>(value);
  constexpr char lower[] = "0123456789abcdef";
  std::string out = "dword:00000000";
  for (std::size_t i = 0; i < 8; ++i) out[out.size() - 1 - i] = lower[(n >> (4 * i)) & 0xF];
  return out;
}

// `"name"` or `@`; on success `rest` is what follows it.
bool parseName(std::string_view line, std::string& name, std::string_view& rest) {
  if (!line.empty() && line.front() == '@') {
    name.clear();
    rest = line.substr(1);
    return true;
  }
  if (line.empty() || line.front() != '"') return false;
  // Escaping turns every inner quote into %22, so the first quote after the opening one is always
  // the closing one.
  const std::size_t close = line.find('"', 1);
  if (close == std::string_view::npos) return false;
  if (!unescapeRegistryText(line.substr(1, close - 1), name)) return false;
  rest = line.substr(close + 1);
  return true;
}

std::optional<RegValue> parseValue(std::string_view text) {
  constexpr std::string_view sz = "sz:\"";
  constexpr std::string_view dword = "dword:";
  if (text.substr(0, sz.size()) == sz) {
    const std::string_view body = text.substr(sz.size());
    // The only quote allowed is the closing one, at the very end.
    if (body.empty() || body.back() != '"' || body.find('"') != body.size() - 1) return std::nullopt;
    std::string value;
    if (!unescapeRegistryText(body.substr(0, body.size() - 1), value)) return std::nullopt;
    return RegValue{std::move(value)};
  }
  if (text.substr(0, dword.size()) == dword) {
    const std::string_view digits = text.substr(dword.size());
    // More than eight digits would overflow 32 bits. Shorter forms such as dword:1 still parse.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : digits) {
      const int d = hexDigitValue(c);
      if (d < 0) return std::nullopt;
      n = (n << 4) | static_cast<std::uint32_t>(d);
    }
    return RegValue{n};
  }
  return std::nullopt;
}

struct KeyRef {
  Hive hive;
  std::string path;
};

// `[HKCU\seg\seg]` -> the hive and the unescaped path; nothing when malformed.
std::optional<KeyRef> parseKeyLine(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view inner = line.substr(1, line.size() - 2);
  // Without a backslash the whole inner text is the hive tag, and the key is the hive root with an
  // empty path, e.g. [HKCU].
  const std::size_t sep = inner.find('\\');
  const auto hive = hiveFromTag(inner.substr(0, sep));
  if (!hive) return std::nullopt;
  KeyRef key{*hive, {}};
  if (sep == std::string_view::npos) return key;
  std::string_view rest = inner.substr(sep + 1);
  while (true) {
    const std::size_t next = rest.find('\\');
    std::string segment;
    // Empty segments and escaped backslashes are never written: not ours.
    if (!unescapeRegistryText(rest.substr(0, next), segment) || segment.empty() ||
        segment.find('\\') != std::string::npos)
      return std::nullopt;
    // Segments are joined with single backslashes, so [HKCU\A\B] gives the path A\B.
    if (!key.path.empty()) key.path += '\\';
    key.path += segment;
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return key;
}

}  // namespace

std::string escapeRegistryText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char ch = raw[i];
    const auto c = static_cast<unsigned char>(ch);
    // The delimiter characters and the escape mark % are escaped along with control bytes, so a
    // field can never contain them raw.
    const bool plain = c >= 0x20 && c <= 0x7E && c != '%' && c != '"' && c != '\\' && c != '[' && c != ']';
    if (plain) {
      out += ch;
    } else if (const std::size_t len = c >= 0x80 ? util::decodeUtf8(raw.substr(i)).length : 0; len > 0) {
      out.append(raw.substr(i, len));  // readable text stays readable
      // The offset is len - 1 because the loop's own ++i adds the last byte.
      i += len - 1;
    } else {
      out += '%';
      out += hexDigitUpper(c >> 4);
      out += hexDigitUpper(c & 0xF);
    }
  }
  return out;
}

bool unescapeRegistryText(std::string_view escaped, std::string& out) {
  out.clear();
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A % needs two characters after it: "%41" (size 3, i + 2 = 2) passes, while "%4" (2 >= 2)
    // fails.
    if (i + 2 >= escaped.size()) return false;
    const int hi = hexDigitValue(escaped[i + 1]);
    const int lo = hexDigitValue(escaped[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>((hi << 4) | lo);
    i += 2;
  }
  return true;
}

std::string formatRegistry(const RegistryStore& store) {
  std::string out(kRegistryFileHeader);
  out += '\n';
  store.forEachKey([&](Hive hive, const std::vector<std::string_view>& segments, const auto& values) {
    // A hive root with no values is left out. Any other key is written even when empty, so empty
    // keys survive being written and read back.
    if (segments.empty() && values.empty()) return;
    out += "\n[";
    out += hiveTag(hive);
    for (std::string_view segment : segments) {
      out += '\\';
      out += escapeRegistryText(segment);
    }
    out += "]\n";
    for (const auto& [name, value] : values) {
      // An empty name is the key's default value; it is written as @, and parseName reads that
      // back as an empty name.
      if (name.empty()) {
        out += '@';
      } else {
        out += '"';
        out += escapeRegistryText(name);
        out += '"';
      }
      out += '=';
      out += formatValue(value);
      out += '\n';
    }
  });
  return out;
}

std::size_t parseRegistry(std::string_view text, RegistryStore& into) {
  std::size_t skipped = 0;
  std::optional<KeyRef> current;
  bool first = true;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A final line without a newline is still read, and a trailing \r is trimmed, so both line
    // endings are accepted.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (first) {
      first = false;
      // Only the very first line may be the header; the same text anywhere else fails parseName
      // and is counted as skipped.
      if (line == kRegistryFileHeader) continue;
      ++skipped;  // no header: read on, whatever is well formed still counts
    }
    // Blank lines and lines starting with ; are not counted as skipped.
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      current = parseKeyLine(line);
      // A key line that is malformed or refused by createKey clears current, so the value lines
      // under it are counted as skipped.
      if (!current || !into.createKey(current->hive, current->path)) {
        current.reset();
        ++skipped;
      }
      continue;
    }
    std::string name;
    std::string_view rest;
    std::optional<RegValue> value;
    if (current && parseName(line, name, rest) && !rest.empty() && rest.front() == '=')
      value = parseValue(rest.substr(1));
    if (!value || !into.writeValue(current->hive, current->path, name, *value)) ++skipped;
  }
  return skipped;
}

}  // namespace zavik::platform::posix
