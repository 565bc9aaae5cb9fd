/*
 * Carries out the connection's route and DNS steps by turning session flags into planned changes.
 * For each step, plan_ works out the routes, routes_ applies or removes them through changes_, and
 * dns_ handles the DNS servers. The session's steering flags record which steps are in force, so a
 * repeated call adds or removes nothing twice. allTrafficLink_ marks an all-traffic link between
 * applyroutes and clearroutes, and it stops the lock's release from lifting that link's IPv6
 * block. Every action runs through guarded, so one failure does not stop the steps after it.
 */
#include "steering/traffic_steering.h"


#include "steering/recovery.h"
#include "steering/table_rows.h"
#include "util/strings.h"

namespace zavik::steering {

// routes_ and dns_ keep references to plan_ and changes_. Those members are declared before them,
// so they are already constructed when routes_ and dns_ are built.
TrafficSteering::TrafficSteering(Context& ctx)
    : ctx_(ctx),
      changes_(ctx.platform.log, &ctx.platform.journal),
      routes_(ctx.platform.iptables, plan_, changes_, ctx.platform.log),
      dns_(ctx.platform.iptables, ctx.platform.dns, plan_, changes_, ctx.session, ctx.platform.log) {}

void TrafficSteering::attach() {
  // Before any route step: what a run that died before its teardown left.
  guarded("undoing the last run's changes", [&] {
    // This runs before the buttons are wired, so no diagnostic route action can touch the machine
    // before the journal's leftovers are undone.
    recoverLeftovers(ctx_.platform.journal, ctx_.platform.iptables, ctx_.platform.dns, ctx_.platform.log,
                     &ctx_.platform.dialup);
  });
  ui::MainWindow& m = ctx_.main;
  m.btn_addroutes.onClick = [this] { btn_addroutesClick(); };
  m.btn_delroutes.onClick = [this] { btn_delroutesClick(); };
  m.btn_adapters.onClick = [this] { btn_adaptersClick(); };
}

void TrafficSteering::detach() {
  ui::MainWindow& m = ctx_.main;
  // The handlers capture this, so clearing them keeps a click from reaching a detached subsystem.
  m.btn_addroutes.onClick = nullptr;
  m.btn_delroutes.onClick = nullptr;
  m.btn_adapters.onClick = nullptr;
}

void TrafficSteering::btn_adaptersClick() {
  // Each row's first "|" field is shown. For the detail row that is the interface index, and for
  // the blank separator row it is two blanks.
  for (const std::string& row : adapterrows(ctx_.platform.iptables))
    ctx_.message(util::strings(row).splitfive("|")[0]);
}

bool TrafficSteering::guarded(std::string_view what, const std::function<void()>& action) {
  return ctx_.guarded("steering", what, action);
}

void TrafficSteering::prepareroutes(const std::function<std::string()>& lineServerAddress) {
  session::SessionState& s = ctx_.session;
  platform::IpTables& tables = ctx_.platform.iptables;
  // The bypass host route stays until exit; in game-only mode it is tried
  // again at the next connect.
  if (!s.serverrouteset && !gameonly()) {
    // The flag is set only when the action succeeded, so a failed bypass route is tried again at
    // the next call.
    if (guarded("bypass route", [&] {
          plan_.makeserverroute(tables, s.bypassip);
          routes_.addserverroute();
        }))
      s.serverrouteset = true;
  }
  // Only "2" (lock on) and "1" (lock off) act; any other value leaves the routes as they are.
  if (s.stoplocalcheck == "2") {
    // The lock: no default route; only the line server and the DNS servers
    // are reached through the local network. No IPv6 to the Internet either.
    guarded("IPv6 block", [&] { routes_.blockipv6(); });
    if (!s.defroutedeleted) {
      guarded("default route deletion", [&] {
        plan_.makedefroute(tables);
        routes_.deldefroute();
      });
      // This flag, and the DNS and line-server flags below, are set whether or not the guarded
      // action succeeded, so a failed step is not retried while the flag stays set.
      s.defroutedeleted = true;
    }
    if (!s.dnsrouteset) {
      guarded("DNS server routes", [&] {
        plan_.makednsroutes(s);
        routes_.adddnsroutes();
      });
      s.dnsrouteset = true;
    }
    if (!s.lineiprouteset) {
      guarded("line server route", [&] {
        plan_.makelineiproute(lineServerAddress ? lineServerAddress() : std::string());
        routes_.addlineiproute();
      });
      s.lineiprouteset = true;
    }
  } else if (s.stoplocalcheck == "1") {
    if (s.defroutedeleted) {
      guarded("default route restore", [&] {
        plan_.makedefroute2();
        routes_.adddefroute();
      });
      s.defroutedeleted = false;
    }
    // While an all-traffic link is up, its IPv6 block stays even though the lock is off.
    if (!allTrafficLink_) guarded("IPv6 unblock", [&] { routes_.unblockipv6(); });
    if (s.dnsrouteset) {
      guarded("DNS server routes removal", [&] { routes_.deldnsroutes(); });
      s.dnsrouteset = false;
    }
    if (s.lineiprouteset) {
      guarded("line server route removal", [&] { routes_.dellineiproute(); });
      s.lineiprouteset = false;
    }
  }
}

void TrafficSteering::applyroutes() {
  session::SessionState& s = ctx_.session;
  // In all-traffic mode the only step is the IPv6 decision. No game routes are loaded.
  if (!gameonly()) {
    // All traffic goes through the link: IPv6 too, or none (a link that
    // carries IPv6 itself takes it).
    allTrafficLink_ = true;
    guarded("IPv6 block", [&] {
      std::string client;
      if (clientAddress_) client = clientAddress_();
      // The client address is mapped to its interface. IPv6 is blocked only when that interface
      // does not carry IPv6 itself.
      if (!ctx_.platform.iptables.carriesIpv6(routes_.interfaceof(client))) routes_.blockipv6();
    });
    return;
  }
  const std::string section = ctx_.main.routetype.text();
  // Nothing happens when the game routes are already in or no game section is chosen. The flag is
  // set only on success, so a failed load is tried again at the next link-up.
  if (s.gamerouteset || section.empty()) return;
  if (guarded("game routes", [&] {
        plan_.loadgameroutes(section, s, clientAddress_);
        routes_.addgameroutes();
      }))
    s.gamerouteset = true;
}

void TrafficSteering::clearroutes() {
  session::SessionState& s = ctx_.session;
  if (s.gamerouteset) {
    guarded("game routes removal", [&] { routes_.delgameroutes(); });
    s.gamerouteset = false;
  }
  if (s.lineiprouteset) {
    guarded("line server route removal", [&] { routes_.dellineiproute(); });
    s.lineiprouteset = false;
  }
  if (s.dnsrouteset) {
    guarded("DNS server routes removal", [&] { routes_.deldnsroutes(); });
    s.dnsrouteset = false;
  }
  // The default routes stay deleted and the bypass route installed: with
  // the lock on, a disconnected machine has no default route (and no IPv6
  // to the Internet).
  allTrafficLink_ = false;
  // The block is lifted only when the lock is off. While the default routes are deleted, the
  // machine keeps no IPv6 to the Internet.
  if (!s.defroutedeleted) guarded("IPv6 unblock", [&] { routes_.unblockipv6(); });
}

void TrafficSteering::exitroutes() {
  session::SessionState& s = ctx_.session;
  if (s.gamerouteset) guarded("game routes removal", [&] { routes_.delgameroutes(); });
  // The bypass host route is removed only here.
  if (s.serverrouteset) guarded("bypass route removal", [&] { routes_.delserverroute(); });
  if (s.lineiprouteset) guarded("line server route removal", [&] { routes_.dellineiproute(); });
  if (s.dnsrouteset) guarded("DNS server routes removal", [&] { routes_.deldnsroutes(); });
  if (s.defroutedeleted) {
    guarded("default route restore", [&] {
      plan_.makedefroute2();
      routes_.adddefroute();
    });
    s.defroutedeleted = false;
  }
  allTrafficLink_ = false;
  // Unlike in clearroutes, the IPv6 block is lifted here whatever the lock says.
  guarded("IPv6 unblock", [&] { routes_.unblockipv6(); });
}

}  // namespace zavik::steering

namespace zavik::steering {

void TrafficSteering::mainWindowShown() {
  // A failed read leaves dnsstate unchanged.
  if (guarded("reading the machine's DNS servers", [&] { dns_.getlocaldns(); })) ctx_.session.dnsstate = "1";
}

void TrafficSteering::applydns() {
  std::string clientAddress;
  // When reading the address fails, the override still runs with an empty address.
  guarded("the link's client address", [&] {
    if (clientAddress_) clientAddress = clientAddress_();
  });
  guarded("DNS override", [&] { dns_.applydns(clientAddress); });
}

void TrafficSteering::restoredns() {
  guarded("DNS restore", [&] { dns_.restoredns(); });
}

}  // namespace zavik::steering
