#include "catalogue/pick_address.h"

#include <utility>

#include "util/codepage.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zavik::catalogue {
namespace {

constexpr std::string_view kPickMarker = "webgamejqid";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The text inside double quotes when it begins with one (two quotes inside
// stand for one; an unclosed quote runs to the end), else the text itself.
std::string unquoted(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::string(text);
  std::string out;
  for (std::size_t at = 1; at < text.size(); ++at) {
    if (text[at] == '"') {
      if (at + 1 < text.size() && text[at + 1] == '"') {
        out.push_back('"');
        ++at;
        continue;
      }
      break;
    }
    out.push_back(text[at]);
  }
  return out;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isEscape(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' && hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0;
}

enum class Charset { Gbk, Utf8, Unknown };

Charset charsetOf(std::string_view name) {
  std::string n;
  for (const char c : name)
    if (c != '-' && c != '_' && c != ' ') n.push_back(lower(c));
  if (n == "utf8") return Charset::Utf8;
  if (n == "gbk" || n == "gb2312" || n == "gb18030" || n == "xgbk" || n == "cp936" || n == "windows936")
    return Charset::Gbk;
  return Charset::Unknown;
}

// UTF-8 text of a run of escaped bytes.
std::string readBytes(const std::string& bytes, Charset charset) {
  const bool utf8 = util::isValidUtf8(bytes);
  if (charset == Charset::Gbk) {
    std::string gbk = util::fromServiceCodePage(bytes);
    if (gbk.find(kReplacement) == std::string::npos || !utf8) return gbk;
    return bytes;
  }
  if (utf8) return bytes;
  return util::fromServiceCodePage(bytes);
}

bool isPartNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a part (its name and "=", after blanks or a quote) begins at `at`.
bool beginsPart(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '"')) ++at;
  const std::size_t name = at;
  while (at < text.size() && isPartNameChar(text[at])) ++at;
  return at > name && at < text.size() && text[at] == '=';
}

// Where the part that begins at `from` ends, and how long the separator
// there is: the next "#", or a "%23" that begins the next part's name. An
// address has one fragment, so a web view may hand the "#" after the first
// on as %23; a %23 inside a value ("C%23 Quest") begins no part name.
std::pair<std::size_t, std::size_t> nextPart(std::string_view address, std::size_t from) {
  for (std::size_t at = from; at < address.size(); ++at) {
    if (address[at] == '#') return {at, 1};
    if (address.compare(at, 3, "%23") == 0 && beginsPart(address, at + 3)) return {at, 3};
  }
  return {std::string_view::npos, 0};
}

}  // namespace

bool isPickAddress(std::string_view address) {
  if (address.size() < kPickMarker.size()) return false;
  for (std::size_t i = 0; i + kPickMarker.size() <= address.size(); ++i) {
    std::size_t k = 0;
    while (k < kPickMarker.size() && lower(address[i + k]) == kPickMarker[k]) ++k;
    if (k == kPickMarker.size()) return true;
  }
  return false;
}

std::optional<GamePick> parsePickAddress(std::string_view address, std::string_view charset) {
  if (const std::size_t nul = address.find('\0'); nul != std::string_view::npos) address = address.substr(0, nul);
  // Parts 2 to 5, counted from 1: part 1 is the address before the first
  // "#". Blanks and control characters around a part or a value are not
  // part of it.
  std::string values[4];
  std::size_t hash = address.find('#');
  std::size_t separator = 1;
  for (std::string& value : values) {
    if (hash == std::string_view::npos) return std::nullopt;
    const std::size_t begin = hash + separator;
    const auto [next, nextSeparator] = nextPart(address, begin);
    const std::string part = unquoted(util::trim(address.substr(begin, next - begin)));
    const std::size_t equals = part.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string decoded = decodeNavigatedAddress(std::string_view(part).substr(equals + 1), charset);
    value = unquoted(util::trim(decoded));
    hash = next;
    separator = nextSeparator;
  }
  return GamePick{values[0], values[1], values[2], values[3]};
}

std::string decodeNavigatedAddress(std::string_view address, std::string_view charset) {
  const Charset declared = charsetOf(charset);
  std::string out;
  out.reserve(address.size());
  std::size_t at = 0;
  while (at < address.size()) {
    if (!isEscape(address, at)) {
      out.push_back(address[at++]);
      continue;
    }
    // A run of escapes together: one character may span several.
    std::string bytes;
    while (isEscape(address, at)) {
      bytes.push_back(static_cast<char>(hexValue(address[at + 1]) * 16 + hexValue(address[at + 2])));
      at += 3;
    }
    out += readBytes(bytes, declared);
  }
  return out;
}

}  // namespace zavik::catalogue
