#pragma once
// The set of system ports the client runs on. The composition root (the run
// command, a test fixture) fills it with one backend; behaviour never picks
// one. The user-interface host is not among them: it shows form models, so
// it sits above them (ui/ui_host.h) and reaches handlers through Context.
#include "platform/adapter_dns.h"
#include "platform/browser_cache.h"
#include "platform/dialup.h"
#include "platform/event_loop.h"
#include "platform/hotkeys.h"
#include "platform/http_client.h"
#include "platform/icmp_echo.h"
#include "platform/ip_tables.h"
#include "platform/journal.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/machine_identity.h"
#include "platform/name_resolver.h"
#include "platform/registry.h"
#include "platform/secret_store.h"
#include "platform/services.h"
#include "platform/shell.h"

namespace zavik::platform {

struct Platform {
  EventLoop& loop;
  Registry& registry;
  HttpClient& http;
  Shell& shell;
  IpTables& iptables;
  AdapterDns& dns;
  Journal& journal;
  IcmpEcho& icmp;
  Log& log;
  MachineIdentity& identity;
  DialUp& dialup;
  ProcessesAndServices& services;
  NameResolver& resolver;
  LocalClock& clock;
  BrowserCache& browser;
  Hotkeys& hotkeys;
  // Last, with a default: a composition without a keyring keeps secrets in
  // the registry.
  SecretStore& secrets = noSecretStore();
};

}  // namespace zavik::platform
