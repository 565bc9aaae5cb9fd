#pragma once
// A route of the main IPv4 table as the kernel describes it, kept so that a
// machine route the client deletes (the local-network lock's default
// routes) comes back with everything it had, not only what the port's
// fourteen-field record says: flags such as onlink, the preferred source,
// the metrics (MTU, window, ...), every next hop of a multipath route with
// its weight, a next-hop object, the scope, type and table.
//
// The description is the route's rtmsg and the attributes a request may
// carry, as the kernel dumped them, in lowercase hex: one word that a
// journal line can hold. What the kernel only reports (cache information,
// link-down and offload flags) is left out; so is anything that is not a
// unicast, blackhole, unreachable or prohibit route of the main IPv4 table.
// Reading one back checks every length, so a damaged description is
// refused, never half sent.
#include <optional>
#include <string>
#include <string_view>

namespace zavik::platform::posix {

// The request (rtmsg and attributes) that creates or deletes the route of a
// dumped RTM_NEWROUTE payload; nothing when the payload is malformed or not
// a route this backend puts back.
std::optional<std::string> routeRequestOf(std::string_view payload);

// The description of a dumped payload (its request, in hex); empty when
// routeRequestOf refuses it.
std::string routeDescriptionOf(std::string_view payload);

// The request a description stands for; nothing when it is not one.
std::optional<std::string> routeRequestOfDescription(std::string_view description);

}  // namespace zavik::platform::posix
