#pragma once
// What it takes to undo one change to the machine, in a form that survives
// the process: the undo journal keeps these for every change in force, so a
// run that died before its teardown can be undone at the next start.
//
//   DeleteRoute     a route the client installed: delete it
//   CreateRoute     a route of the machine the client deleted: create it
//                   again with every field as it was, from the system's own
//                   description of it where the system gave one
//                   (IpTables::describeRoute)
//   SetNameServer   an adapter's DNS value the client replaced: write the
//                   old value back, only while the adapter still holds
//                   what the client wrote (when that is known)
//   UnblockIpv6     IPv6 to the Internet blocked: take the block away
//   HangUpLink      a dial or link of a phonebook entry: hang it up
//   DeleteEntry     a phonebook entry the client wrote: delete it
//
// A change's records serialise to one line: records separated by ";", each
//   route-delete <14 numbers>   route-create <14 numbers> [<description>]
//   dns <adapter> <value> [<written> [<settings>]]   link-hangup <entry>   entry-delete <entry>
//   ipv6-unblock
//   (texts as lowercase hex, "-" for empty)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_tables.h"

namespace zavik::steering {

struct UndoRecord {
  enum class Kind { DeleteRoute, CreateRoute, SetNameServer, HangUpLink, DeleteEntry, UnblockIpv6 };
  Kind kind = Kind::DeleteRoute;
  platform::RouteRecord route;  // the route kinds
  std::string adapter;          // SetNameServer
  std::string value;            // SetNameServer: the value to write back
  std::string entry;            // HangUpLink, DeleteEntry: the phonebook entry's name
  // SetNameServer: what the client wrote, as the adapter reads it back
  // (nothing: not known); a value another program has set since stays.
  std::optional<std::string> written;
  // SetNameServer: whose settings were written (AdapterDns::settingsKey;
  // empty: not known); once they are gone there is nothing to put back.
  std::string settings;
  std::string description;  // CreateRoute: the system's description of the route (may be empty)

  static UndoRecord deleteRoute(const platform::RouteRecord& r) { return {Kind::DeleteRoute, r, {}, {}, {}, {}, {}, {}}; }
  static UndoRecord createRoute(const platform::RouteRecord& r, std::string description = {}) {
    return {Kind::CreateRoute, r, {}, {}, {}, {}, {}, std::move(description)};
  }
  static UndoRecord setNameServer(std::string adapter, std::string value,
                                  std::optional<std::string> written = std::nullopt) {
    return {Kind::SetNameServer, {}, std::move(adapter), std::move(value), {}, std::move(written), {}, {}};
  }
  static UndoRecord hangUpLink(std::string entry) { return {Kind::HangUpLink, {}, {}, {}, std::move(entry), {}, {}, {}}; }
  static UndoRecord deleteEntry(std::string entry) { return {Kind::DeleteEntry, {}, {}, {}, std::move(entry), {}, {}, {}}; }
  static UndoRecord unblockIpv6() { return {Kind::UnblockIpv6, {}, {}, {}, {}, {}, {}, {}}; }
  bool operator==(const UndoRecord&) const = default;
};

std::string serialise(const std::vector<UndoRecord>& records);
// Nothing when any record of the line does not parse.
std::optional<std::vector<UndoRecord>> parseUndoRecords(std::string_view line);

}  // namespace zavik::steering
