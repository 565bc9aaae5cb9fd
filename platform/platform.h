#pragma once
// The set of ports the client runs on. The composition root (the run command,
// a test fixture) fills it with one backend; behaviour never picks one.
#include "platform/event_loop.h"
#include "platform/http_client.h"
#include "platform/icmp_echo.h"
#include "platform/ip_tables.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/ui_host.h"

namespace zavik::platform {

struct Platform {
  EventLoop& loop;
  Registry& registry;
  HttpClient& http;
  UiHost& ui;
  Shell& shell;
  IpTables& iptables;
  IcmpEcho& icmp;
  Log& log;
};

}  // namespace zavik::platform
