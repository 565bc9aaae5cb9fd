#pragma once
// A simulated PC with two adapters, as the steering tests use it: wired
// Ethernet (192.168.31.77, gateway 192.168.31.1, interface 0x0b) and
// Wi-Fi (10.20.0.9, gateway 10.20.0.254, interface 0x12). Both carry a
// default route, with different metrics and protocols; the Wi-Fi one has
// the lower metric (the machine uses it) and sorts first (10.20.0.254 <
// 192.168.31.1). The machine also has a route of its own to 58.217.0.0/16,
// a destination of the test game.
#include <string>

#include "platform/sim/sim_ip_tables.h"

namespace zavik::testing {

using platform::RouteRecord;
using platform::sim::ipv4;

inline RouteRecord route(const char* destination, const char* mask, const char* nextHop, std::uint32_t ifIndex,
                         std::uint32_t type, std::uint32_t protocol, std::uint32_t metric) {
  RouteRecord r;
  r.destination = ipv4(destination);
  r.mask = ipv4(mask);
  r.nextHop = ipv4(nextHop);
  r.ifIndex = ifIndex;
  r.type = type;
  r.protocol = protocol;
  r.age = 3120;
  r.metric = {metric, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  return r;
}

inline constexpr std::uint32_t kWired = 0x0b;
inline constexpr std::uint32_t kWifi = 0x12;

inline const RouteRecord kWiredDefault = route("0.0.0.0", "0.0.0.0", "192.168.31.1", kWired, 4, 3, 50);
inline const RouteRecord kWifiDefault = route("0.0.0.0", "0.0.0.0", "10.20.0.254", kWifi, 4, 2, 35);
inline const RouteRecord kOwnGameRoute = route("58.217.0.0", "255.255.0.0", "10.20.0.254", kWifi, 4, 3, 35);

inline void furnishHomeMachine(platform::sim::SimIpTables& t) {
  platform::Adapter wired;
  wired.name = "{6C0E3A52-91B4-4D7E-A0F3-5B28C1D94E60}";
  wired.description = "Realtek PCIe GBE Family Controller";
  wired.friendlyName = "本地连接";
  wired.ifIndex = kWired;
  wired.typeName = "ETHER";
  wired.physicalAddress = std::string("\x00\x1a\x2b\x3c\x4d\x5e", 6);
  wired.dhcpEnabled = false;
  wired.firstGateway = ipv4("192.168.31.1");
  wired.firstDns = ipv4("192.168.31.1");
  wired.status = "Up";
  wired.addresses = {{ipv4("192.168.31.77"), ipv4("255.255.255.0")}, {ipv4("192.168.32.5"), ipv4("255.255.255.0")}};

  platform::Adapter wifi;
  wifi.name = "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}";
  wifi.description = "Intel(R) Wireless-AC 9560";
  wifi.friendlyName = "无线网络连接";
  wifi.ifIndex = kWifi;
  wifi.typeName = "ETHER";
  wifi.physicalAddress = std::string("\xa4\xc3\xf0\x85\xac\x2d", 6);
  wifi.dhcpEnabled = true;
  wifi.firstGateway = ipv4("10.20.0.254");
  wifi.dhcpServer = ipv4("10.20.0.254");
  wifi.status = "Up";
  wifi.addresses = {{ipv4("10.20.0.9"), ipv4("255.255.0.0")}};

  t.addAdapter(wired);
  t.addAdapter(wifi);

  t.addMachineRoute(kWiredDefault);
  t.addMachineRoute(kWifiDefault);
  t.addMachineRoute(route("10.20.0.0", "255.255.0.0", "10.20.0.9", kWifi, 3, 2, 35));
  t.addMachineRoute(route("127.0.0.0", "255.0.0.0", "127.0.0.1", 1, 3, 2, 1));
  t.addMachineRoute(route("192.168.31.0", "255.255.255.0", "192.168.31.77", kWired, 3, 2, 20));
  t.addMachineRoute(kOwnGameRoute);

  // The gateways are not the first entries of the cache.
  t.addArpEntry({kWired, std::string("\x00\x11\x22\x33\x44\x55", 6), ipv4("192.168.31.20"), 3});
  t.addArpEntry({kWifi, std::string("\x70\x4d\x7b\x11\x22\x33", 6), ipv4("10.20.0.254"), 3});
  t.addArpEntry({kWired, std::string("\x70\x4d\x7b\x66\x77\x88", 6), ipv4("192.168.31.1"), 3});
}

}  // namespace zavik::testing
