#pragma once
// DNS control: while a link is up the machine's DNS servers can be replaced
// by the list chosen in the settings. The local adapter (the one owning the
// default gateway) and the VPN adapter get that list as their static
// servers; every teardown puts the local adapter's value back.
//
// Where the system sends lookups by link (systemd-resolved:
// AdapterDns::routesLookupsByLink) only the VPN adapter's link gets the
// list, which then takes every lookup; the local adapter is left alone.
//
// Every write is an entry of the change list (tag kDnsValues) that keeps the
// value it replaced: restoredns undoes those entries, which puts back the
// value each adapter had before the client wrote it. For the local adapter
// that is the list read at start (a static list) or the empty value (the
// adapter used DHCP's servers), as the session's localdns / localdnssource
// say. The VPN adapter's value goes back too where the adapter still exists.
//
// The session's dnsstate: "1" the machine's own servers are in use, "2" the
// client has written a value that restoredns must take back.
//
// Failures are never shown: a refused write throws, so the caller's guarded
// step ends there (and dnsstate stays as it was).
#include <string>
#include <string_view>

#include "platform/adapter_dns.h"
#include "platform/ip_tables.h"
#include "platform/log.h"
#include "session/session_state.h"
#include "steering/change_list.h"
#include "steering/route_plan.h"

namespace zavik::steering {

inline constexpr std::string_view kDnsValues = "DNS values";
// Given instead of a server list: clear the value (the empty text).
inline constexpr std::string_view kClearMarker = "aa";

class DnsControl {
 public:
  DnsControl(platform::IpTables& tables, platform::AdapterDns& dns, RoutePlan& plan, ChangeList& changes,
             session::SessionState& session, platform::Log& log)
      : tables_(tables), dns_(dns), plan_(plan), changes_(changes), session_(session), log_(log) {}

  // Finds the local adapter (the adapter rows' detail row whose first
  // gateway is the next hop of the default route the machine uses,
  // bestdefaultroute; its name row is the one above) and reads its servers into localdns: NameServer when
  // set (localdnssource "2"), else DhcpNameServer ("3"). No adapter found:
  // localadapter, localdns and localdnssource keep their values.
  void getlocaldns();
  // Writes the local adapter's NameServer; "aa" clears it, an empty list
  // does nothing. dnsstate becomes "2". Where lookups go by link, the local
  // adapter is never written: its own list (or "aa") takes the VPN link's
  // override back at once instead.
  void setlocaldns(const std::string& dnsipgroup);
  // Writes NameServer of the adapter whose address row lists the link's
  // client address exactly (10.0.0.5 is not 10.0.0.50; the first such
  // adapter in row order). dnsstate becomes "2" whether or not an adapter
  // was found.
  void setvpndns(const std::string& dnsipgroup, const std::string& clientAddress);
  // At link-up: the chosen list on both adapters, once per link.
  void applydns(const std::string& clientAddress);
  // At every teardown and at exit: the values the client wrote taken back.
  void restoredns();

  // One adapter's NameServer value, as a change of the change list whose
  // undo writes back the value it replaced, unless another program has set
  // the adapter's servers since or its settings went away with it (a link
  // that is gone). No change where the adapter holds the value already.
  // Throws when the system refused.
  void writelmstring(const std::string& adapter, const std::string& value);

 private:
  platform::IpTables& tables_;
  platform::AdapterDns& dns_;
  RoutePlan& plan_;
  ChangeList& changes_;
  session::SessionState& session_;
  platform::Log& log_;
};

}  // namespace zavik::steering
