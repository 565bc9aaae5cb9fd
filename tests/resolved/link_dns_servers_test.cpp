// The server lists of the resolved backend in resolved's a(iay) form.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/resolved_dns.h"

namespace zavik::platform::posix {
namespace {

LinkDnsServer v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return {AF_INET, {a, b, c, d}}; }

LinkDnsServer v6(std::vector<std::uint8_t> bytes) { return {AF_INET6, std::move(bytes)}; }

// 2001:db8::53
const LinkDnsServer kDocV6 = v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53});
// ::ffff:192.0.2.1 (an IPv4-mapped address is an IPv6 server)
const LinkDnsServer kMapped = v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1});

TEST(LinkDnsServers, ParsesListsIntoTheWireForm) {
  struct Row {
    const char* list;
    std::optional<std::vector<LinkDnsServer>> servers;
  };
  // The expected value is an optional so that a refused list (nullopt) is told apart from a list
  // with no servers, which "" and " , \t," give.
  const Row rows[] = {
      {"10.0.0.5", std::vector{v4(10, 0, 0, 5)}},
      {"2001:db8::53", std::vector{kDocV6}},
      {"223.5.5.5,2001:DB8::53,0.0.0.0", std::vector{v4(223, 5, 5, 5), kDocV6, v4(0, 0, 0, 0)}},
      {" \t8.8.8.8 ,, 8.8.4.4\t", std::vector{v4(8, 8, 8, 8), v4(8, 8, 4, 4)}},
      {"192.0.2.1 ::ffff:192.0.2.1", std::vector{v4(192, 0, 2, 1), kMapped}},
      {"", std::vector<LinkDnsServer>{}},
      {" , \t,", std::vector<LinkDnsServer>{}},
      // Anything that is not an address refuses the whole list.
      {"8.8.8.8,dns.google", std::nullopt},
      {"10.0.0.256", std::nullopt},
      {"10.0.0", std::nullopt},
      {"010.0.0.1", std::nullopt},
      {"fe80::1%eth0", std::nullopt},
      {"10.0.0.5:53", std::nullopt},
      {"10.0.0.5/32", std::nullopt},
      {"8.8.8.8;8.8.4.4", std::nullopt},
      {"2001:db8:::1", std::nullopt},
      {"aa", std::nullopt},
  };
  for (const auto& row : rows) {
    // All rows run in one test, so the trace names the input list in any failure.
    SCOPED_TRACE(row.list);
    EXPECT_EQ(linkDnsServersOf(row.list), row.servers);
  }
}

// An entry whose family is neither AF_INET nor AF_INET6, or whose byte count does not match it (4
// or 16), is dropped rather than failing the render. The rest keep their order and are joined by
// bare commas.
TEST(LinkDnsServers, RendersTheWireFormAsACommaSeparatedList) {
  struct Row {
    const char* what;
    std::vector<LinkDnsServer> servers;
    const char* list;
  };
  const Row rows[] = {
      {"none", {}, ""},
      {"mixed, in order", {kDocV6, v4(192, 0, 2, 53), kMapped}, "2001:db8::53,192.0.2.53,::ffff:192.0.2.1"},
      // What another program put on the bus is read, never trusted.
      {"an unknown family left out", {{7, {1, 2, 3, 4}}, v4(9, 9, 9, 9)}, "9.9.9.9"},
      {"an IPv4 of 16 bytes left out", {{AF_INET, kDocV6.address}, v4(1, 1, 1, 1)}, "1.1.1.1"},
      {"an IPv6 of 4 bytes left out", {{AF_INET6, {1, 2, 3, 4}}}, ""},
      {"an empty address left out", {{AF_INET, {}}, kDocV6}, "2001:db8::53"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(nameServerListOf(row.servers), row.list);
  }
}

// The IPv4-mapped entry must come back as AF_INET6 and not be folded into IPv4, or the vectors
// would differ.
TEST(LinkDnsServers, ARenderedListParsesBackToTheSameServers) {
  const std::vector<LinkDnsServer> servers{v4(255, 255, 255, 255), kDocV6, kMapped, v4(10, 0, 0, 50)};
  EXPECT_EQ(linkDnsServersOf(nameServerListOf(servers)), servers);
}

}  // namespace
}  // namespace zavik::platform::posix
