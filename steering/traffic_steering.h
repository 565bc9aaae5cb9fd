#pragma once
// Traffic steering's route side: owns the route plan and the change list
// through which every route change is made and undone, and runs the four
// route steps the connection calls:
//
//   prepareroutes  before dialling: the bypass host route (all-traffic
//                  mode) and the local-network lock (default routes out,
//                  IPv6 to the Internet blocked, host routes to the line
//                  server and the DNS servers in) or, with the lock off,
//                  the lock's changes taken back
//   applyroutes    at link-up: the chosen game's routes through the tunnel;
//                  in all-traffic mode IPv6 to the Internet blocked, unless
//                  the link carries IPv6 itself
//   clearroutes    at every teardown: game, line-server and DNS host routes,
//                  the IPv6 block unless the lock keeps it
//   exitroutes     at exit: everything, default routes put back
//
// and the DNS steps (steering/dns_control.h): the machine's own servers
// read when the main window is set up, applydns at link-up, restoredns
// after clearroutes and after exitroutes.
//
// The session's steering flags say which of these ran, so each change
// happens once and is undone once; each action is guarded, so a failure
// skips that action only (logged, never shown). What is really in force on
// the machine is in the change list.
#include <functional>
#include <string>
#include <string_view>

#include "session/context.h"
#include "session/subsystem.h"
#include "steering/change_list.h"
#include "steering/dns_control.h"
#include "steering/route_operations.h"
#include "steering/route_plan.h"

namespace zavik::steering {

class TrafficSteering : public session::Subsystem {
 public:
  explicit TrafficSteering(Context& ctx);

  // Undoes what a run that died before its teardown left on the machine
  // (the undo journal), then wires the hidden diagnostic buttons.
  void attach() override;
  void detach() override;
  // The main window is being created: the route arrays get their size.
  void loggedIn() override { plan_.create(); }
  // The main window's set-up: the machine's own DNS servers (getlocaldns);
  // dnsstate becomes "1" unless reading them failed.
  void mainWindowShown() override;
  // The last teardown: nothing the client changed in the route table or the
  // DNS settings stays.
  void beforeExit() override {
    exitroutes();
    restoredns();
  }

  // Where the link's client address comes from (the dial-up engine).
  void setClientAddress(ClientAddress source) { clientAddress_ = std::move(source); }
  bool gameonly() const { return gameonlymode(ctx_.main); }

  // lineServerAddress gives the line server's address resolved to IPv4
  // (empty when it does not resolve); it is asked only when the lock
  // installs the host route to it.
  void prepareroutes(const std::function<std::string()>& lineServerAddress);
  void applyroutes();
  void clearroutes();
  void exitroutes();
  void applydns();
  void restoredns();

  void btn_addroutesClick() { routes_.addgameroutes(); }
  void btn_delroutesClick() { routes_.delgameroutes(); }
  // One message box per adapter row, showing its first field.
  void btn_adaptersClick();

  RoutePlan& plan() { return plan_; }
  ChangeList& changes() { return changes_; }
  RouteOperations& routes() { return routes_; }
  DnsControl& dns() { return dns_; }

 private:
  // Runs one action; false (logged) when it failed.
  bool guarded(std::string_view what, const std::function<void()>& action);

  Context& ctx_;
  RoutePlan plan_;
  ChangeList changes_;
  RouteOperations routes_;
  DnsControl dns_;
  ClientAddress clientAddress_;
  bool allTrafficLink_ = false;  // an all-traffic link is up (applyroutes to clearroutes)
};

}  // namespace zavik::steering
