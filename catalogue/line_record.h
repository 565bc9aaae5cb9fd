#pragma once
// The line record: one per row of the line tree, made from one catalogue
// entry ("line name = scrambled address, online rate, mode-2 flag, credential
// mode[, unused]"). The record itself is plain data with no dependencies, so
// the tree model can own it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavik::catalogue {

struct ps {
  std::string ip;          // server address, decoded from field 1
  std::string name;        // line name (the entry's key)
  std::string delay = "NA";  // "NA" until tested, then whole ms as text or a failure text
  std::string lostpacket;  // never set
  std::string sendtimes;   // never set
  std::int32_t losttimes = 0;  // failed pings of the batch test
  std::string onlinerate;  // field 2, shown as received
  std::string l2tpstatus;  // mode-2 support text in the interface language
  std::string marknum;     // field 4: credential mode, read by the connect procedure
};

// The record of the entry (name, value), or nothing when the value is empty
// (such a line is still listed in the line combo). Texts depend on langmode.
// Throws util::ConvertError when field 3 is not an integer: the caller
// decides whether that stops a fill with a message or is ignored.
std::optional<ps> makelinerecord(std::string_view name, std::string_view value, int langmode);

// The mode-2 support text of the interface language.
std::string l2tptext(bool supported, int langmode);

}  // namespace zavik::catalogue
