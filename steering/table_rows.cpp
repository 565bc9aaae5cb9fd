/*
 * Turns the platform's route, ARP, address and adapter tables into fixed-width text rows, and
 * converts between dotted text, the rows' address layout and a 32-bit value. Each row operation
 * loads the table functions first and reads one table. singleRow turns a failed or empty read into
 * a single row; otherwise there is one formatted row per record, with addresses written by
 * rowaddress and hardware addresses by physical. The row operations share nothing but the IpTables
 * object passed in.
 */
#include "steering/table_rows.h"

#include <cstdio>

#include "util/convert.h"
#include "util/hex.h"
#include "util/text.h"

namespace zavik::steering {

namespace {

// One printf-formatted row (the layouts are printf's by design).
template <class... Args>
std::string format(const char* layout, Args... args) {
  // A first call with no buffer only measures: it returns the length the output would have,
  // without the terminator. A negative result means a formatting error.
  const int size = std::snprintf(nullptr, 0, layout, args...);
  // An error, or a layout that produces nothing, gives an empty string.
  if (size <= 0) return {};
  // One extra byte holds the terminator that snprintf writes. The following resize drops it again.
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), layout, args...);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// Bytes as uppercase hex pairs joined by "-": the bytes 0x00 0x1A give "00-1A". An empty input
// gives an empty string.
std::string physical(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += '-';
    out += util::hexDigitUpper(b >> 4);
    out += util::hexDigitUpper(b & 0xF);
  }
  return out;
}

// A type outside the table gives "?", and so does type 0.
const char* routeTypeName(std::uint32_t type) {
  static const char* names[] = {"?", "other", "invalid", "direct", "indirect"};
  return type < std::size(names) ? names[type] : "?";
}

const char* protocolName(std::uint32_t protocol) {
  static const char* names[] = {"?",     "other", "local", "netmgmt", "icmp",  "egp",  "ggp",  "hello", "rip",
                                "is_is", "es_is", "cisco", "bbn",     "ospf",  "bgp",  "idpr", "eigrp", "dvmrp",
                                "rpl",   "dhcp"};
  return protocol < std::size(names) ? names[protocol] : "?";
}

const char* arpTypeName(std::uint32_t type) {
  static const char* names[] = {"?", "other", "invalid", "dynamic", "static"};
  return type < std::size(names) ? names[type] : "?";
}

// The one row of a table that could not be read, or that is empty.
template <class Row>
bool singleRow(const platform::TableRead<Row>& read, const char* emptyText, std::vector<std::string>& rows) {
  if (!read.ok()) {
    rows.push_back(read.errorText.empty() ? "system error " + std::to_string(read.error) : read.errorText);
    return true;
  }
  if (read.rows.empty()) {
    rows.push_back(emptyText);
    return true;
  }
  return false;
}

}  // namespace

std::uint32_t ipstrtodword(std::string_view text) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    // When no dot is left, the remaining pieces are read from empty text. They fail to convert, so
    // the value resets.
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (auto n = util::tryToInt(piece))
      value = (value >> 8) | (static_cast<std::uint32_t>(*n) << 24);
    else
      value = 0;
  }
  return value;
}

std::string delallspace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

std::string rowaddress(std::uint32_t a) {
  return format("%3u.%3u.%3u.%3u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
}

// The field is stripped of blanks and read as at most eight hex digits, so it fits in 32 bits. For
// example, "  0000000b " gives 11. An empty field, more than eight digits or any non-hex character
// gives nothing.
std::optional<std::uint32_t> rowindex(std::string_view field) {
  const std::string digits(util::trim(delallspace(field)));
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = util::hexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return value;
}

// The row operations call this first and give no rows when it fails.
bool loadiphlpapi(platform::IpTables& tables) { return tables.load(); }

std::vector<std::string> routerows(platform::IpTables& tables) {
  std::vector<std::string> rows;
  if (!loadiphlpapi(tables)) return rows;
  const auto read = tables.routes();
  if (singleRow(read, "no entries.", rows)) return rows;
  rows.reserve(read.rows.size());
  // Only the first of the route's metrics is written.
  for (const platform::RouteRecord& r : read.rows)
    rows.push_back(format("%15s|%15s|%15s|%8.8x|%7s|   %5.5u|    %7s|        %2.2u", rowaddress(r.destination).c_str(),
                          rowaddress(r.mask).c_str(), rowaddress(r.nextHop).c_str(), r.ifIndex,
                          routeTypeName(r.type), r.nextHopAs, protocolName(r.protocol), r.metric[0]));
  return rows;
}

std::vector<std::string> arprows(platform::IpTables& tables) {
  std::vector<std::string> rows;
  if (!loadiphlpapi(tables)) return rows;
  const auto read = tables.arp();
  if (singleRow(read, " ARP-cache empty.", rows)) return rows;
  for (const platform::ArpEntry& e : read.rows)
    rows.push_back(format("%8x | %12s | %16s| %10s", e.ifIndex, physical(e.physicalAddress).c_str(),
                          rowaddress(e.address).c_str(), arpTypeName(e.type)));
  return rows;
}

std::vector<std::string> ipaddrrows(platform::IpTables& tables) {
  std::vector<std::string> rows;
  if (!loadiphlpapi(tables)) return rows;
  const auto read = tables.addresses();
  if (singleRow(read, "no entries.", rows)) return rows;
  for (const platform::AddressEntry& e : read.rows)
    rows.push_back(format("%8.8x|%15s|%15s|%15s|%8.8u", e.ifIndex, rowaddress(e.address).c_str(),
                          rowaddress(e.mask).c_str(), rowaddress(e.broadcast).c_str(), e.reassemblySize));
  return rows;
}

std::vector<std::string> adapterrows(platform::IpTables& tables) {
  std::vector<std::string> rows;
  if (!loadiphlpapi(tables)) return rows;
  const auto read = tables.adapters();
  if (singleRow(read, "no entries.", rows)) return rows;
  // An adapter gives up to four rows: name, detail, addresses when it has any, and a blank
  // separator row.
  for (const platform::Adapter& a : read.rows) {
    rows.push_back(a.name + "|" + a.description + "|" + a.friendlyName);
    rows.push_back(format("%8.8x|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s", a.ifIndex, a.typeName.c_str(),
                          physical(a.physicalAddress).c_str(), a.dhcpEnabled ? 1 : 0,
                          rowaddress(a.firstGateway).c_str(), rowaddress(a.dhcpServer).c_str(),
                          rowaddress(a.primaryWins).c_str(), rowaddress(a.firstDns).c_str(), a.status.c_str()));
    if (!a.addresses.empty()) {
      std::string line = std::to_string(a.addresses.size()) + " IP Addresse(s): ";
      for (const platform::AdapterAddress& addr : a.addresses)
        line += rowaddress(addr.address) + "/" + rowaddress(addr.mask) + " | ";
      rows.push_back(std::move(line));
    }
    rows.push_back("  ");
  }
  return rows;
}

}  // namespace zavik::steering
