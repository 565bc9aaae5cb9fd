#include "steering/dns_control.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "steering/table_rows.h"
#include "util/strings.h"

namespace zavik::steering {

namespace {

constexpr std::string_view kSubsystem = "dns";

constexpr std::string_view kAddressRowMark = "IPAddresse(s):";

// Whether an adapter's address row ("2 IP Addresse(s):  10.  0.  0.  5/255.255.255.255 | ...")
// lists the address itself: 10.0.0.5 is not 10.0.0.50.
bool listsAddress(const std::string& row, const std::string& address) {
  const auto fields = util::strings(row).splitten("|");
  for (std::size_t n = 0; n < fields.size(); ++n) {
    std::string field = delallspace(fields[n]);
    if (n == 0) {
      const std::size_t mark = field.find(kAddressRowMark);
      if (mark == std::string::npos) return false;  // not an address row
      field.erase(0, mark + kAddressRowMark.size());
    }
    if (field.substr(0, field.find('/')) == address) return true;
  }
  return false;
}

}  // namespace

void DnsControl::getlocaldns() {
  // The gateway of the default route the machine uses (the lowest metric).
  const auto best = bestdefaultroute(tables_);
  plan_.gwipdef = best ? delallspace(rowaddress(best->nextHop)) : std::string();
  // Without a gateway no detail row can be the local adapter's (rows that
  // lack a fifth field would otherwise match the empty text).
  if (plan_.gwipdef.empty()) {
    log_.warning(kSubsystem, "no default gateway: the local adapter is unknown");
    return;
  }
  const std::vector<std::string> rows = adapterrows(tables_);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (delallspace(util::strings(rows[i]).splitfive("|")[4]) != plan_.gwipdef) continue;
    session_.localadapter = util::strings(rows[i - 1]).splitfive("|")[0];
    const auto servers = dns_.read(session_.localadapter);
    if (!servers) {
      log_.warning(kSubsystem, "the local adapter's DNS servers cannot be read");
      return;
    }
    if (!servers->nameServer.empty()) {
      session_.localdns = servers->nameServer;
      session_.localdnssource = "2";
    } else {
      session_.localdns = servers->dhcpNameServer;
      session_.localdnssource = "3";
    }
    return;
  }
  log_.warning(kSubsystem, "no adapter owns the default gateway");
}

void DnsControl::writelmstring(const std::string& adapter, const std::string& value) {
  platform::AdapterDns& dns = dns_;
  platform::Log& log = log_;
  // Already so (two adapters that share one resolver file): no change, so
  // nothing to take back.
  if (const auto now = dns.read(adapter); now && delallspace(now->nameServer) == delallspace(value)) {
    log.info(kSubsystem, "the DNS servers of " + adapter + " are " + (value.empty() ? "cleared" : value) + " already");
    return;
  }
  struct Values {
    std::string previous;  // the value the write replaced
    std::string written;   // what the adapter held after the write
    std::string settings;  // whose settings were written (AdapterDns::settingsKey)
  };
  const auto values = std::make_shared<Values>(Values{{}, value, dns.settingsKey(adapter)});
  const bool applied = changes_.apply(
      {"DNS servers of adapter " + adapter + ": " + (value.empty() ? std::string("cleared") : value),
       std::string(kDnsValues),
       [&dns, &log, adapter, value, values] {
         if (const auto now = dns.read(adapter)) {
           values->previous = now->nameServer;
         } else {
           // Unknown: the adapter falls back to its DHCP servers on undo.
           log.warning(kSubsystem, "the DNS servers of " + adapter + " cannot be read before the write");
         }
         if (!dns.writeNameServer(adapter, value)) return false;
         if (const auto after = dns.read(adapter)) values->written = after->nameServer;
         return true;
       },
       [&dns, &log, adapter, values] {
         // The link went away, and its settings with it: nothing to put back.
         if (!values->settings.empty() && dns.settingsKey(adapter) != values->settings) {
           log.info(kSubsystem, "the DNS settings of " + adapter + " went away with it; nothing to put back");
           return true;
         }
         // Another program (NetworkManager, a DHCP renewal) has set the
         // adapter's servers since: those are the machine's own now.
         if (const auto now = dns.read(adapter); now && now->nameServer != values->written) {
           log.info(kSubsystem, "the DNS servers of " + adapter + " were changed by another program (" +
                                    now->nameServer + "); left as they are");
           return true;
         }
         return dns.writeNameServer(adapter, values->previous);
       },
       // Read here too: the journal entry is written before the apply step.
       [&dns, adapter, values, first = std::make_shared<bool>(true)] {
         if (std::exchange(*first, false))
           if (const auto now = dns.read(adapter)) values->previous = now->nameServer;
         auto record = UndoRecord::setNameServer(adapter, values->previous, values->written);
         record.settings = values->settings;
         return std::vector<UndoRecord>{record};
       }});
  if (!applied) throw std::runtime_error("the DNS servers of " + adapter + " could not be written");
}

void DnsControl::setlocaldns(const std::string& dnsipgroup) {
  if (dnsipgroup.empty()) return;
  if (dns_.routesLookupsByLink()) {
    // The local link keeps its own servers; the machine's own servers
    // (its own list, or "aa") come back by taking the link's override back.
    if (dnsipgroup == session_.localdns || dnsipgroup == kClearMarker) changes_.undo(kDnsValues);
    session_.dnsstate = "2";
    return;
  }
  // No local adapter found at start: there is no key of its own to write
  // (the path would name the Interfaces key itself).
  if (session_.localadapter.empty()) {
    log_.warning(kSubsystem, "no local adapter: its DNS servers stay");
  } else {
    writelmstring(session_.localadapter, dnsipgroup == kClearMarker ? std::string() : dnsipgroup);
  }
  session_.dnsstate = "2";
}

void DnsControl::setvpndns(const std::string& dnsipgroup, const std::string& clientAddress) {
  if (dnsipgroup.empty()) return;
  if (!clientAddress.empty()) {
    const std::vector<std::string> rows = adapterrows(tables_);
    for (std::size_t i = 2; i < rows.size(); ++i) {
      if (!listsAddress(rows[i], clientAddress)) continue;
      writelmstring(util::strings(rows[i - 2]).splitfive("|")[0],
                    dnsipgroup == kClearMarker ? std::string() : dnsipgroup);
      break;
    }
  }
  session_.dnsstate = "2";
}

void DnsControl::applydns(const std::string& clientAddress) {
  if (session_.dnsstate != "1" || session_.selectdnsvalue.empty()) return;
  // Where lookups go by link, the VPN link's list takes them all: the local
  // link is left alone (a link systemd-networkd manages refuses anyway).
  if (!dns_.routesLookupsByLink()) setlocaldns(session_.selectdnsvalue);
  setvpndns(session_.selectdnsvalue, clientAddress);
}

void DnsControl::restoredns() {
  if (session_.dnsstate != "2") return;
  if (const std::size_t failed = changes_.undo(kDnsValues); failed > 0)
    log_.error(kSubsystem, std::to_string(failed) + " DNS values could not be put back");
  session_.dnsstate = "1";
}

}  // namespace zavik::steering
