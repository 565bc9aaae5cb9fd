/*
 * Validates and normalises a typed list of DNS servers. customDnsList splits the text on commas
 * and strips spaces and tabs from each piece. Each piece must be a dotted IPv4 address, and there
 * may be at most two. The pieces are rejoined with bare commas; any bad or surplus piece rejects
 * the whole text.
 */
#include "settings/dns_list.h"

#include <vector>

namespace zavik::settings {
namespace {

constexpr std::size_t kMostServers = 2;

std::string_view withoutBlanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Four decimal numbers 0-255 joined by dots, without signs or leading zeros
// (the system's own reader refuses those too).
bool isDottedIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // This rejects empty parts ("1..2.3"), parts longer than three digits, and leading zeros
    // ("01"); a lone "0" passes.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // "1.2.3" ends with 3 parts and "1.2.3.4.5" with 5, so both fail.
  return parts == 4;
}

}  // namespace

std::optional<std::string> customDnsList(std::string_view text) {
  std::vector<std::string_view> servers;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view server = withoutBlanks(text.substr(0, comma));
    // The count is checked before the push, so a valid third server sees a size of 2 and rejects
    // the list. Empty text and a trailing comma both give an empty piece, which is also rejected.
    if (!isDottedIpv4(server) || servers.size() == kMostServers) return std::nullopt;
    servers.push_back(server);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::string list;
  for (const std::string_view server : servers) {
    if (!list.empty()) list += ',';
    list += server;
  }
  return list;
}

}  // namespace zavik::settings
