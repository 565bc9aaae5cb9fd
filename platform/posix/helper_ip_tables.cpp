/*
 * Sends route changes to the helper in chunks and turns each chunk's outcome into one code per
 * route, in the order of the input. logRefusal is shared with the dial-up port, and ipv6 forwards
 * the IPv6 block requests in the same way.
 */
#include "platform/posix/helper_ip_tables.h"

#include <algorithm>

namespace zavik::platform::posix {

// A null log skips the message.
void logRefusal(Log* log, const protocol::Reply& reply) {
  if (log)
    log->warning("helper", "zavik-helper refused " + std::string(protocol::opName(reply.op)) + ": " + reply.reason);
}

std::vector<int> HelperIpTables::createRoutes(const std::vector<RouteRecord>& routes) {
  return change(protocol::Op::CreateRoutes, routes);
}

std::vector<int> HelperIpTables::deleteRoutes(const std::vector<RouteRecord>& routes) {
  return change(protocol::Op::DeleteRoutes, routes);
}

int HelperIpTables::ipv6(protocol::Op op) {
  protocol::Request q;
  q.op = op;
  const auto reply = helper_.call(std::move(q), 5000);
  // A refusal is logged, but its code is still returned like any other answer.
  if (!reply) return kHelperUnavailable;
  if (reply->status == protocol::Status::Refused) logRefusal(log_, *reply);
  return reply->code;
}

std::vector<int> HelperIpTables::change(protocol::Op op, const std::vector<RouteRecord>& routes) {
  std::vector<int> results;
  // Chunks hold at most kMaxRoutes routes: at 20 000, 45 000 routes go as 20 000, 20 000 and 5
  // 000.
  for (std::size_t at = 0; at < routes.size(); at += protocol::kMaxRoutes) {
    protocol::Request q;
    q.op = op;
    const std::size_t n = std::min(protocol::kMaxRoutes, routes.size() - at);
    q.routes.assign(routes.begin() + static_cast<std::ptrdiff_t>(at), routes.begin() + static_cast<std::ptrdiff_t>(at + n));
    // The kernel takes thousands of routes a second: a millisecond each is plenty.
    const auto reply = helper_.call(std::move(q), 5000 + static_cast<int>(n));
    // A reply is taken only when it was carried out and gives exactly one result per route.
    if (reply && reply->status == protocol::Status::Done && reply->results.size() == n) {
      results.insert(results.end(), reply->results.begin(), reply->results.end());
      continue;
    }
    // Otherwise every route in the chunk gets the same code: the refusal's code, or 1722 for no
    // reply or a reply with the wrong number of results.
    int code = kHelperUnavailable;
    if (reply && reply->status == protocol::Status::Refused) {
      logRefusal(log_, *reply);
      code = reply->code;
    }
    results.insert(results.end(), n, code);
  }
  return results;
}

}  // namespace zavik::platform::posix
