#include "catalogue/pick_address.h"

#include "util/codepage.h"
#include "util/utf8.h"

namespace zavik::catalogue {
namespace {

constexpr std::string_view kPickMarker = "webgamejqid";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool endsPiece(unsigned char c) { return c <= ' '; }

// Blanks and control characters (not NUL, which ends the text).
bool skippable(unsigned char c) { return c >= 1 && c <= ' '; }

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

}  // namespace

std::vector<std::string> splitDelimited(std::string_view text, char delimiter) {
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> pieces;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && skippable(static_cast<unsigned char>(text[at]))) ++at;
  };
  skipBlanks();
  while (at < text.size()) {
    std::string piece;
    if (text[at] == '"') {
      // Quoted: to the closing quote; "" inside is one quote; unclosed runs to the end.
      ++at;
      while (at < text.size()) {
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            piece.push_back('"');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        piece.push_back(text[at++]);
      }
    } else {
      const std::size_t start = at;
      while (at < text.size() && !endsPiece(static_cast<unsigned char>(text[at])) && text[at] != delimiter) ++at;
      piece.assign(text.substr(start, at - start));
    }
    pieces.push_back(std::move(piece));
    skipBlanks();
    if (at < text.size() && text[at] == delimiter) {
      if (at + 1 == text.size()) pieces.emplace_back();
      ++at;
      skipBlanks();
    }
  }
  return pieces;
}

bool isPickAddress(std::string_view address) {
  if (address.size() < kPickMarker.size()) return false;
  for (std::size_t i = 0; i + kPickMarker.size() <= address.size(); ++i) {
    std::size_t k = 0;
    while (k < kPickMarker.size() && lower(address[i + k]) == kPickMarker[k]) ++k;
    if (k == kPickMarker.size()) return true;
  }
  return false;
}

std::optional<GamePick> parsePickAddress(std::string_view address) {
  const std::vector<std::string> parts = splitDelimited(address, '#');
  std::string values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    // Parts 2 to 5, counted from 1.
    if (parts.size() <= i + 1) return std::nullopt;
    const std::vector<std::string> pieces = splitDelimited(parts[i + 1], '=');
    if (pieces.size() < 2) return std::nullopt;
    values[i] = pieces[1];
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
