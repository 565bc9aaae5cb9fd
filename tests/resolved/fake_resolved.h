/*
 * FakeResolved registers handle() for the resolve1 name on a StandInService. handle() takes method
 * calls under the resolve1 object path and answers Properties.Get for a link's DNS, Domains or
 * DefaultRoute from links_. For the four Manager setters it records a Request and then updates
 * links_. Tests seed links with setLink, flip busy, silent or oldResolved, and read back
 * requests() and link(). mutex_ guards links_ and requests_, which the test thread and the service
 * thread share.
 */
#pragma once
// A bus of the test's own with a stand-in for systemd-resolved on it, for
// the resolved backend's tests: a private dbus-daemon (the session policy:
// anyone may own any name) on a socket in a temporary folder, and a
// resolved that keeps per-link servers, domains and default-route flags
// the way resolved does and records what it was asked.
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/resolved_dns.h"
#include "support/private_bus.h"
#include "support/stand_in_service.h"

namespace zavik::platform::posix::resolved_testing {

using std::chrono::steady_clock;
namespace fs = std::filesystem;

using testing_bus::kBound;
using testing_bus::makeTempDir;
using testing_bus::PrivateBus;

// What the stand-in for resolved was asked.
struct Request {
  std::string method;
  int ifindex = 0;
  std::vector<LinkDnsServer> servers;
  std::vector<LinkDomain> domains;
  // Stays −1 for every other method. It is an int because sd-bus reads a boolean into an int.
  int defaultRoute = -1;  // SetLinkDefaultRoute's flag
  bool operator==(const Request&) const = default;
};

// A link's settings as the stand-in keeps them.
struct LinkSettings {
  std::vector<LinkDnsServer> servers;
  std::vector<LinkDomain> domains;
  // True by default, so a link never set or reverted reports the default route.
  bool defaultRoute = true;
};

// Answers resolved's calls the backend makes, from the stand-in's thread,
// keeping per-link servers as resolved does. A link in `busy` is refused
// the way resolved refuses links that systemd-networkd manages; with
// `silent` no call is answered.
class FakeResolved {
 public:
  // The handler captures this. service_ is declared last, so the state it answers from is built
  // before it starts.
  explicit FakeResolved(const std::string& address)
      : service_(address, "org.freedesktop.resolve1", [this](sd_bus_message* m) { return handle(m); }) {}
  bool ready() const { return service_.ready(); }

  void setLink(int ifindex, std::vector<LinkDnsServer> servers, std::vector<LinkDomain> domains = {},
               bool defaultRoute = true) {
    std::lock_guard lock(mutex_);
    links_[ifindex] = {std::move(servers), std::move(domains), defaultRoute};
  }
  // operator[] inserts default settings for an unknown index, so an unseeded link reads as empty
  // with the default route on.
  LinkSettings link(int ifindex) {
    std::lock_guard lock(mutex_);
    return links_[ifindex];
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The link index whose setter calls are recorded and then refused with LinkBusy.
  std::atomic<int> busy{0};
  std::atomic<bool> silent{false};
  std::atomic<bool> oldResolved{false};  // before systemd 240: no SetLinkDefaultRoute

 private:
  int handle(sd_bus_message* m) {
    // Returning 0 leaves the message unhandled, as for signals and for paths outside resolve1.
    if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
    const char* path = sd_bus_message_get_path(m);
    // find(...) != 0 rejects any path that does not start with the resolve1 prefix.
    if (!path || std::string_view(path).find("/org/freedesktop/resolve1") != 0) return 0;
    // Claims the call without replying, so the caller only sees its own timeout.
    if (silent) return 1;
    std::lock_guard lock(mutex_);
    if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
      char* id = nullptr;
      const char *interface = nullptr, *property = nullptr;
      sd_bus_message_read(m, "ss", &interface, &property);
      const std::string_view name(property);
      // sd_bus_path_decode yields the escaped element below the link prefix and returns ≤ 0 when
      // the path is not a link object. That case and any other property get UnknownObject.
      if (sd_bus_path_decode(path, "/org/freedesktop/resolve1/link", &id) <= 0 ||
          (name != "DNS" && name != "Domains" && name != "DefaultRoute"))
        return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownObject", "no %s", path);
      // The decoded element is the interface index as decimal text. It is malloc'd by sd-bus,
      // hence the free.
      const int ifindex = std::atoi(id);
      std::free(id);
      const LinkSettings& link = links_[ifindex];
      sd_bus_message* reply = nullptr;
      sd_bus_message_new_method_return(m, &reply);
      if (name == "DNS") {
        // The property value is a variant wrapping an array of (family, address bytes) records.
        sd_bus_message_open_container(reply, 'v', "a(iay)");
        sd_bus_message_open_container(reply, 'a', "(iay)");
        for (const auto& s : link.servers) {
          sd_bus_message_open_container(reply, 'r', "iay");
          sd_bus_message_append(reply, "i", s.family);
          sd_bus_message_append_array(reply, 'y', s.address.data(), s.address.size());
          sd_bus_message_close_container(reply);
        }
        sd_bus_message_close_container(reply);
      } else if (name == "Domains") {
        sd_bus_message_open_container(reply, 'v', "a(sb)");
        sd_bus_message_open_container(reply, 'a', "(sb)");
        for (const auto& d : link.domains) sd_bus_message_append(reply, "(sb)", d.domain.c_str(), int(d.routingOnly));
        sd_bus_message_close_container(reply);
      } else {
        sd_bus_message_open_container(reply, 'v', "b");
        sd_bus_message_append(reply, "b", int(link.defaultRoute));
      }
      // Closes the variant opened in whichever branch ran.
      sd_bus_message_close_container(reply);
      const int r = sd_bus_send(nullptr, reply, nullptr);
      sd_bus_message_unref(reply);
      // A positive return tells sd-bus the call was handled; a send error is passed on.
      return r < 0 ? r : 1;
    }
    Request request;
    // Setter calls are recorded before the busy check, so refused calls still show up in
    // requests().
    if (sd_bus_message_is_method_call(m, "org.freedesktop.resolve1.Manager", "SetLinkDNS")) {
      request.method = "SetLinkDNS";
      sd_bus_message_read(m, "i", &request.ifindex);
      sd_bus_message_enter_container(m, 'a', "(iay)");
      // Returns 0 at the end of the array, which ends the loop.
      while (sd_bus_message_enter_container(m, 'r', "iay") > 0) {
        LinkDnsServer s;
        const void* data = nullptr;
        std::size_t size = 0;
        sd_bus_message_read(m, "i", &s.family);
        sd_bus_message_read_array(m, 'y', &data, &size);
        s.address.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        request.servers.push_back(s);
        sd_bus_message_exit_container(m);
      }
    } else if (sd_bus_message_is_method_call(m, "org.freedesktop.resolve1.Manager", "SetLinkDomains")) {
      request.method = "SetLinkDomains";
      sd_bus_message_read(m, "i", &request.ifindex);
      // Reads (sb) records until the read returns 0 at the array's end. Each domain pointer lives
      // in the message, and building the LinkDomain copies it into a string.
      sd_bus_message_enter_container(m, 'a', "(sb)");
      const char* domain = nullptr;
      int routingOnly = 0;
      while (sd_bus_message_read(m, "(sb)", &domain, &routingOnly) > 0) request.domains.push_back({domain, routingOnly != 0});
    } else if (sd_bus_message_is_method_call(m, "org.freedesktop.resolve1.Manager", "SetLinkDefaultRoute")) {
      request.method = "SetLinkDefaultRoute";
      sd_bus_message_read(m, "ib", &request.ifindex, &request.defaultRoute);
      // This returns before the push into requests_, so a call refused as an unknown method is
      // never recorded.
      if (oldResolved)
        return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method SetLinkDefaultRoute");
    } else if (sd_bus_message_is_method_call(m, "org.freedesktop.resolve1.Manager", "RevertLink")) {
      request.method = "RevertLink";
      sd_bus_message_read(m, "i", &request.ifindex);
    } else {
      return 0;
    }
    requests_.push_back(request);
    // A busy link's settings stay as they were; only the request is kept.
    if (request.ifindex == busy)
      return sd_bus_reply_method_errorf(m, "org.freedesktop.resolve1.LinkBusy", "Link %d is managed.", busy.load());
    LinkSettings& link = links_[request.ifindex];
    if (request.method == "SetLinkDNS") link.servers = request.servers;
    if (request.method == "SetLinkDomains") link.domains = request.domains;
    if (request.method == "SetLinkDefaultRoute") link.defaultRoute = request.defaultRoute != 0;
    // Resets to LinkSettings defaults: no servers, no domains, default route on.
    if (request.method == "RevertLink") link = {};
    return sd_bus_reply_method_return(m, nullptr);
  }

  std::mutex mutex_;
  std::map<int, LinkSettings> links_;
  std::vector<Request> requests_;
  testing_bus::StandInService service_;  // last: it stops before the state it answers from goes
};

}  // namespace zavik::platform::posix::resolved_testing
