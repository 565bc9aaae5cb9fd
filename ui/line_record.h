#pragma once
// The line record `ps`: what one row of the line tree holds. Plain data, so
// the tree model owns it; the catalogue makes records from its entries.
#include <cstdint>
#include <string>

namespace zavik::ui {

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

}  // namespace zavik::ui
