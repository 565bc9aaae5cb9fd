#pragma once
// The system tables as fixed-format text rows. The route plan, the route
// operations and the DNS control split these rows at "|" (util::strings
// splitfive / splitten) and compare single fields after removing every
// blank, so the layouts below are what those callers rely on: an address is
// written octet by octet, each right-aligned in three characters
// ("10.0.0.1" becomes " 10.  0.  0.  1").
//
// A table that is empty gives the one row "no entries." (" ARP-cache
// empty." for the ARP cache); one that cannot be read gives the system's
// error text as its one row; when the table functions are missing
// altogether (loadiphlpapi fails) every row operation gives no rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_tables.h"

namespace zavik::steering {

// Dotted text to a 32-bit address in network order. Four pieces are read
// (up to each "."); a piece that is not a number resets the value to 0 and
// the reading goes on, so "10.1.2" gives 0, "10.1.x.3" gives 3 in the
// highest byte alone and "10.0.0.1.5" gives 10.0.0.1.
std::uint32_t ipstrtodword(std::string_view text);
// The text without any space character.
std::string delallspace(std::string_view text);
// An address as the rows write it: "%3d" per octet, joined by ".".
std::string rowaddress(std::uint32_t address);
// An interface index field of a row (hexadecimal, blanks around it) as a
// number; nothing when it does not convert.
std::optional<std::uint32_t> rowindex(std::string_view field);

// Makes the table functions available; later calls answer at once.
bool loadiphlpapi(platform::IpTables& tables);

// "%15s|%15s|%15s|%8.8x|%7s|   %5.5d|    %7s|        %2.2d": destination,
// mask, next hop, interface index, type name, next-hop AS, protocol name,
// metric 1; in the table's ascending order.
std::vector<std::string> routerows(platform::IpTables& tables);
// "%8x | %12s | %16s| %10s": interface index, physical address, address,
// entry type name.
std::vector<std::string> arprows(platform::IpTables& tables);
// "%8.8x|%15s|%15s|%15s|%8.8d": interface index, address, mask, broadcast
// address, reassembly size; ascending by address.
std::vector<std::string> ipaddrrows(platform::IpTables& tables);
// Per adapter, in the system's order: the name row (name|description|
// friendly name); the detail row "%8.8x|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s"
// (interface index, type name, physical address, DHCP on, first gateway,
// DHCP server, primary WINS, first DNS, status); when it has addresses, the
// address row ("2 IP Addresse(s): " then address/mask and " | " per
// address); then a row of two blanks.
std::vector<std::string> adapterrows(platform::IpTables& tables);

}  // namespace zavik::steering
