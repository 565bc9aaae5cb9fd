#pragma once
// The IP-table port of a client whose machine changes zavik-helper makes.
// Reading needs no privilege: the tables are read here, over rtnetlink, as
// NetlinkIpTables renders them. Route creation and deletion are requests to
// the helper, which checks each route (helper/request_rules.h) and deletes
// only routes it created for this client (and the default routes it saved
// for the local-network lock). A refused route reads as 5 (access denied)
// and the helper's reason is logged; no helper, or no answer in time,
// reads as 1722 (the service is unavailable) with one message saying how to
// start it.
#include <vector>

#include "platform/ip_tables.h"
#include "platform/log.h"
#include "platform/posix/helper_client.h"
#include "platform/posix/netlink_ip_tables.h"

namespace zavik::platform::posix {

// The port's code when the helper cannot be asked.
inline constexpr int kHelperUnavailable = 1722;

// Logs a refusal the helper sent (its reason) for one request.
void logRefusal(Log* log, const protocol::Reply& reply);

class HelperIpTables : public IpTables {
 public:
  HelperIpTables(HelperClient& helper, Log* log) : helper_(helper), log_(log) {}

  bool load() override { return local_.load(); }
  TableRead<RouteRecord> routes() override { return local_.routes(); }
  int createRoute(const RouteRecord& route) override { return createRoutes({route}).front(); }
  int deleteRoute(const RouteRecord& route) override { return deleteRoutes({route}).front(); }
  // None: routes a run left behind are the helper's to undo (when its
  // client goes away, or at its own start).
  TableRead<RouteRecord> ownRoutes() override { return {}; }
  // The helper describes a machine route itself when it deletes it, and
  // creates it again from its own description: the client keeps none.
  std::string describeRoute(const RouteRecord&) override { return {}; }
  int createDescribedRoute(const RouteRecord& route, const std::string&) override { return createRoute(route); }
  // The IPv6 block is the helper's to make and take away; whether a link
  // carries IPv6 is read here.
  int blockIpv6() override { return ipv6(protocol::Op::BlockIpv6); }
  int unblockIpv6() override { return ipv6(protocol::Op::UnblockIpv6); }
  bool carriesIpv6(std::uint32_t ifIndex) override { return local_.carriesIpv6(ifIndex); }
  TableRead<ArpEntry> arp() override { return local_.arp(); }
  TableRead<AddressEntry> addresses() override { return local_.addresses(); }
  TableRead<Adapter> adapters() override { return local_.adapters(); }

  // Many routes in requests of at most 20 000: one result per route.
  std::vector<int> createRoutes(const std::vector<RouteRecord>& routes) override;
  std::vector<int> deleteRoutes(const std::vector<RouteRecord>& routes) override;

 private:
  std::vector<int> change(protocol::Op op, const std::vector<RouteRecord>& routes);
  int ipv6(protocol::Op op);

  HelperClient& helper_;
  Log* log_;
  NetlinkIpTables local_;
};

}  // namespace zavik::platform::posix
