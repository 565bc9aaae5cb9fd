#include "platform/sim/demo_machine.h"

namespace zavik::platform::sim {
namespace {

RouteRecord route(const char* destination, const char* mask, const char* nextHop, std::uint32_t type,
                  std::uint32_t protocol, std::uint32_t ifIndex = kDemoAdapterIfIndex) {
  RouteRecord r;
  r.destination = ipv4(destination);
  r.mask = ipv4(mask);
  r.nextHop = ipv4(nextHop);
  r.ifIndex = ifIndex;
  r.type = type;
  r.protocol = protocol;
  r.age = 5400;
  r.metric = {20, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  return r;
}

// Game traffic: a few kilobytes a second up, more down, different per line
// so two links do not look alike.
SimDialUp::Script up(int afterMs, const char* clientAddress, std::uint64_t sentBps, std::uint64_t receivedBps) {
  return SimDialUp::Script::connectAfter(afterMs, ipv4(clientAddress)).traffic(sentBps, receivedBps);
}

}  // namespace

const std::vector<DemoLineScript>& demoLineScripts() {
  using Script = SimDialUp::Script;
  static const std::vector<DemoLineScript> scripts = {
      {"127.0.0.11", up(2500, "10.8.11.36", 6200, 21500)},
      {"127.0.0.12", up(3200, "10.8.12.101", 4800, 17300)},
      {"127.0.0.13", up(3800, "10.8.13.7", 7100, 26400)},
      // The server refuses the dial credentials.
      {"127.0.0.14", Script::failAfter(2200, 691)},
      {"127.0.0.15", up(2100, "10.8.15.44", 5300, 19800)},
      {"127.0.0.21", up(2700, "10.9.21.12", 3900, 15100)},
      // Comes up, then loses its link after a minute and a half.
      {"127.0.0.22", up(3000, "10.9.22.58", 5600, 22800).dropAfter(90000)},
      {"127.0.0.23", up(3500, "10.9.23.3", 8400, 31000)},
      {"127.0.0.31", up(2400, "10.10.31.90", 4400, 16700)},
      {"127.0.0.32", up(3900, "10.10.32.21", 6800, 24100)},
      // Dials on and on without an answer: the watchdog gives up on it.
      {"127.0.0.33", Script::neverSettle(2000)},
  };
  return scripts;
}

void furnishDemoMachine(SimIpTables& tables, SimAdapterDns& dns, SimDialUp& dialup) {
  Adapter wired;
  wired.name = kDemoAdapterName;
  wired.description = "Intel(R) Ethernet Connection I219-V";
  wired.friendlyName = "本地连接";
  wired.ifIndex = kDemoAdapterIfIndex;
  wired.typeName = "ETHER";
  wired.physicalAddress = std::string("\x8c\x16\x45\x2a\x7e\x03", 6);
  wired.dhcpEnabled = true;
  wired.firstGateway = ipv4(kDemoGateway);
  wired.dhcpServer = ipv4(kDemoGateway);
  wired.firstDns = ipv4(kDemoGateway);
  wired.status = "Up";
  wired.addresses = {{ipv4(kDemoAddress), ipv4("255.255.255.0")}};
  tables.addAdapter(wired);

  tables.addMachineRoute(route("0.0.0.0", "0.0.0.0", kDemoGateway, 4, 3));
  tables.addMachineRoute(route("127.0.0.0", "255.0.0.0", "127.0.0.1", 3, 2, 1));
  tables.addMachineRoute(route("192.168.1.0", "255.255.255.0", kDemoAddress, 3, 2));
  tables.addMachineRoute(route("192.168.1.105", "255.255.255.255", "127.0.0.1", 3, 2, 1));
  tables.addArpEntry({kDemoAdapterIfIndex, std::string("\x50\x64\x2b\x9c\x10\xe1", 6), ipv4(kDemoGateway), 3});

  // The router hands out itself and a public resolver.
  dns.configureDhcp(kDemoAdapterName, "192.168.1.1 114.114.114.114");

  for (const auto& line : demoLineScripts()) dialup.script(line.server, line.script);
}

void furnishDemoBrowser(SimBrowserCache& browser) {
  browser.urlCache = {
      {"http://bbs.game.example.cn/forum.php?mod=viewthread&tid=80411", 3112},
      {"http://bbs.game.example.cn/static/image/common/logo.png", 1984},
      {"Cookie:player@game.example.cn/", 612},
      {"http://news.game.example.cn/patch/2026-01.htm", 2590},
      {"Visited: player@http://www.game.example.cn/", 488},
  };
  // The browser is open on this page: its entry cannot be deleted.
  browser.inUse = {"http://news.game.example.cn/patch/2026-01.htm"};
  for (const char* name : {"player@game.example[1].txt", "player@bbs.game.example[2].txt", "player@ad.example[1].txt"})
    browser.addCookieFile(name);
  browser.addCookieFile("index.dat");
}

}  // namespace zavik::platform::sim
