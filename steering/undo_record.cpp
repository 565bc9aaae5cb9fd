/*
 * Converts undo records to and from the one-line text the undo journal stores, and back. serialise
 * writes each record as space-separated words, with records separated by ";". parseUndoRecords
 * splits the line at ";" and hands each piece to parseOne, which splits it into words and checks
 * them. Texts travel as lowercase hex, and route fields as 14 decimal numbers in the order
 * fieldsOf gives. The two directions must agree on that order and on the keywords.
 */
#include "steering/undo_record.h"

#include <array>
#include <charconv>


namespace zavik::steering {

namespace {

constexpr std::string_view kDelete = "route-delete";
constexpr std::string_view kCreate = "route-create";
constexpr std::string_view kDns = "dns";
constexpr std::string_view kHangUp = "link-hangup";
constexpr std::string_view kDeleteEntry = "entry-delete";
constexpr std::string_view kUnblockIpv6 = "ipv6-unblock";

// Both serialising and parsing walk this array, so this order is the order of the 14 numbers in a
// route line.
std::array<std::uint32_t*, 14> fieldsOf(platform::RouteRecord& r) {
  return {&r.destination, &r.mask,      &r.policy,    &r.nextHop,   &r.ifIndex,
          &r.type,        &r.protocol,  &r.age,       &r.nextHopAs, &r.metric[0],
          &r.metric[1],   &r.metric[2], &r.metric[3], &r.metric[4]};
}

std::string hexText(std::string_view text) {
  // An empty text becomes "-", so it still takes up one word and the later word positions stay in
  // place.
  if (text.empty()) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

// Accepts lowercase only, matching what hexText writes. An uppercase digit fails.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> unhex(std::string_view text) {
  if (text == "-") return std::string();
  // An odd length cannot form whole bytes, so it fails, as does an empty word.
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Runs of spaces count as one separator, and leading or trailing spaces give no empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = text.find(' ');
    out.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return out;
}

std::optional<UndoRecord> parseOne(std::string_view text) {
  const auto w = words(text);
  if (w.empty()) return std::nullopt;
  if (w[0] == kUnblockIpv6) {
    if (w.size() != 1) return std::nullopt;
    return UndoRecord::unblockIpv6();
  }
  if (w[0] == kDns) {
    // The word count is 3 (adapter, value), 4 (plus written) or 5 (plus settings). Settings can
    // only come in the fifth word, which is why serialise writes a written word, "-" when unknown,
    // whenever settings follow.
    if (w.size() < 3 || w.size() > 5) return std::nullopt;
    auto adapter = unhex(w[1]), value = unhex(w[2]);
    if (!adapter || !value) return std::nullopt;
    std::optional<std::string> written;
    if (w.size() >= 4 && !(written = unhex(w[3]))) return std::nullopt;
    auto record = UndoRecord::setNameServer(*adapter, *value, written);
    if (w.size() == 5) {
      auto settings = unhex(w[4]);
      if (!settings) return std::nullopt;
      record.settings = std::move(*settings);
    }
    return record;
  }
  if (w[0] == kHangUp || w[0] == kDeleteEntry) {
    if (w.size() != 2) return std::nullopt;
    auto entry = unhex(w[1]);
    if (!entry) return std::nullopt;
    return w[0] == kHangUp ? UndoRecord::hangUpLink(*entry) : UndoRecord::deleteEntry(*entry);
  }
  const bool create = w[0] == kCreate;
  // route-delete needs exactly 15 words: the keyword and 14 numbers. route-create may add a 16th
  // word for the description.
  if ((w[0] != kDelete && !create) || (w.size() != 15 && !(create && w.size() == 16))) return std::nullopt;
  UndoRecord r;
  r.kind = create ? UndoRecord::Kind::CreateRoute : UndoRecord::Kind::DeleteRoute;
  if (w.size() == 16) {
    auto description = unhex(w[15]);
    if (!description) return std::nullopt;
    r.description = std::move(*description);
  }
  const auto fields = fieldsOf(r.route);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view n = w[i + 1];
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), *fields[i]);
    // Each word must be consumed in full and fit in 32 bits. A sign, a trailing character or an
    // overflow rejects the record.
    if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
  }
  return r;
}

}  // namespace

std::string serialise(const std::vector<UndoRecord>& records) {
  std::string out;
  out.reserve(records.size() * 96);  // a route record's line is about that long
  for (const UndoRecord& record : records) {
    // ";" goes between records only, so there is no trailing separator for the parser to meet.
    if (!out.empty()) out += ";";
    if (record.kind == UndoRecord::Kind::UnblockIpv6) {
      out += kUnblockIpv6;
      continue;
    }
    if (record.kind == UndoRecord::Kind::SetNameServer) {
      out += std::string(kDns) + " " + hexText(record.adapter) + " " + hexText(record.value);
      if (record.written || !record.settings.empty()) out += " " + hexText(record.written.value_or(""));
      if (!record.settings.empty()) out += " " + hexText(record.settings);
      continue;
    }
    if (record.kind == UndoRecord::Kind::HangUpLink || record.kind == UndoRecord::Kind::DeleteEntry) {
      out += std::string(record.kind == UndoRecord::Kind::HangUpLink ? kHangUp : kDeleteEntry) + " " +
             hexText(record.entry);
      continue;
    }
    out += record.kind == UndoRecord::Kind::DeleteRoute ? kDelete : kCreate;
    // fieldsOf needs non-const access, so it works on a copy.
    platform::RouteRecord copy = record.route;
    // A change of thousands of routes is one line: the numbers go straight in.
    char number[16];
    for (const std::uint32_t* field : fieldsOf(copy)) {
      out += ' ';
      out.append(number, std::to_chars(number, number + sizeof number, *field).ptr);
    }
    if (record.kind == UndoRecord::Kind::CreateRoute && !record.description.empty())
      out += " " + hexText(record.description);
  }
  return out;
}

std::optional<std::vector<UndoRecord>> parseUndoRecords(std::string_view line) {
  std::vector<UndoRecord> out;
  // An empty line is a change with no records, not a failure.
  if (line.empty()) return out;
  for (;;) {
    const std::size_t end = line.find(';');
    auto record = parseOne(line.substr(0, end));
    // A single bad record rejects the whole line. A trailing ";" counts as an empty record and
    // also fails.
    if (!record) return std::nullopt;
    out.push_back(std::move(*record));
    if (end == std::string_view::npos) return out;
    line.remove_prefix(end + 1);  // a separator is always followed by a record
  }
}

}  // namespace zavik::steering
