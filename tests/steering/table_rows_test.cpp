// The text rows of the system tables: layouts that callers split at "|",
// the one-row forms of empty and unreadable tables, the address conversion.
#include "steering/table_rows.h"

#include <gtest/gtest.h>

#include "steering/home_machine.h"
#include "util/strings.h"

namespace zavik::steering {
namespace {

using platform::sim::SimIpTables;
using testing::ipv4;

TEST(Ipstrtodword, ReadsFourPiecesAndResetsOnABadOne) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"10.1.2.3", 0x0302010A},      // bytes 10, 1, 2, 3 from the lowest up
      {"10.1.2", 0},                 // the fourth piece is missing
      {"10.1.x.3", 0x03000000},      // reset at x, then the fourth piece alone
      {"10.0.0.1.5", 0x0100000A},    // pieces after the fourth are ignored
      {"10.0.0", 0},
      {"", 0},
      {"255.255.255.255", 0xFFFFFFFF},
      {"192.168.31.300", 0x2C1FA8C0},  // only the low byte of a large piece counts
      {"1..2.3", 0x03020000},          // an empty piece resets too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ipstrtodword(c.text), c.value);
  }
}

TEST(Rowindex, ConvertsTheHexadecimalFieldOrNothing) {
  EXPECT_EQ(rowindex("0000000b"), 0x0bu);
  EXPECT_EQ(rowindex("      12 "), 0x12u);
  EXPECT_EQ(rowindex("00020005"), 0x20005u);
  EXPECT_FALSE(rowindex(""));
  EXPECT_FALSE(rowindex(" ARP-cache empty."));
  EXPECT_FALSE(rowindex("123456789"));  // more than 32 bits
}

TEST(TableRows, AnAddressComparesEqualToItsTextOnlyWithoutBlanks) {
  const std::string field = rowaddress(ipv4("10.0.0.1"));
  EXPECT_EQ(field, " 10.  0.  0.  1");
  EXPECT_NE(field, "10.0.0.1");
  EXPECT_EQ(delallspace(field), "10.0.0.1");
}

struct HomeRows : ::testing::Test {
  SimIpTables tables;
  void SetUp() override { testing::furnishHomeMachine(tables); }
};

TEST_F(HomeRows, RowLayouts) {
  const auto routes = routerows(tables);
  ASSERT_EQ(routes.size(), 6u);
  EXPECT_EQ(routes[0], "  0.  0.  0.  0|  0.  0.  0.  0| 10. 20.  0.254|00000012|indirect|   00000|      local|        35");
  EXPECT_EQ(routes[4], "127.  0.  0.  0|255.  0.  0.  0|127.  0.  0.  1|00000001| direct|   00000|      local|        01");

  const auto arp = arprows(tables);
  ASSERT_EQ(arp.size(), 3u);
  EXPECT_EQ(arp[1], "      12 | 70-4D-7B-11-22-33 |   10. 20.  0.254|    dynamic");

  const auto addr = ipaddrrows(tables);
  ASSERT_EQ(addr.size(), 4u);  // ascending: 10.20.0.9, 127.0.0.1, 192.168.31.77, 192.168.32.5
  EXPECT_EQ(addr[0], "00000012| 10. 20.  0.  9|255.255.  0.  0| 10. 20.255.255|00065535");
  EXPECT_EQ(delallspace(util::strings(addr[3]).splitfive("|")[1]), "192.168.32.5");

  const auto adapters = adapterrows(tables);
  ASSERT_EQ(adapters.size(), 8u);  // per adapter: name, detail, addresses, blank
  EXPECT_EQ(adapters[0], "{6C0E3A52-91B4-4D7E-A0F3-5B28C1D94E60}|Realtek PCIe GBE Family Controller|本地连接");
  EXPECT_EQ(adapters[1],
            "0000000b|ETHER |00-1A-2B-3C-4D-5E| 0| 192.168. 31.  1|   0.  0.  0.  0|   0.  0.  0.  0| "
            "192.168. 31.  1|Up                            ");
  EXPECT_EQ(adapters[2], "2 IP Addresse(s): 192.168. 31. 77/255.255.255.  0 | 192.168. 32.  5/255.255.255.  0 | ");
  EXPECT_EQ(adapters[3], "  ");
  // The fields callers read: name, first gateway, first address.
  EXPECT_EQ(util::strings(adapters[4]).splitfive("|")[0], "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}");
  EXPECT_EQ(delallspace(util::strings(adapters[5]).splitfive("|")[4]), "10.20.0.254");
  EXPECT_EQ(delallspace(util::strings(adapters[6]).splitfive("|")[0]), "1IPAddresse(s):10.20.0.9/255.255.0.0");
}

TEST(TableRows, EmptyAndUnreadableTablesGiveOneRow) {
  SimIpTables bare;  // loopback only: no routes, no ARP entries, no adapters
  EXPECT_EQ(routerows(bare), std::vector<std::string>{"no entries."});
  EXPECT_EQ(arprows(bare), std::vector<std::string>{" ARP-cache empty."});
  EXPECT_EQ(adapterrows(bare), std::vector<std::string>{"no entries."});
  EXPECT_EQ(ipaddrrows(bare).size(), 1u);  // the loopback address
  // Field 3 of the first route row is empty: no gateway.
  EXPECT_EQ(util::strings(routerows(bare)[0]).splitten("|")[2], "");

  bare.failReads(SimIpTables::Table::Routes, 122, "The data area passed to a system call is too small.");
  bare.failReads(SimIpTables::Table::Addresses, 50);
  EXPECT_EQ(routerows(bare), std::vector<std::string>{"The data area passed to a system call is too small."});
  EXPECT_EQ(ipaddrrows(bare), std::vector<std::string>{"system error 50"});
}

TEST(TableRows, MissingTableFunctionsGiveNoRowsAtAll) {
  SimIpTables t;
  testing::furnishHomeMachine(t);
  t.available = false;
  EXPECT_FALSE(loadiphlpapi(t));
  EXPECT_TRUE(routerows(t).empty());
  EXPECT_TRUE(arprows(t).empty());
  EXPECT_TRUE(ipaddrrows(t).empty());
  EXPECT_TRUE(adapterrows(t).empty());
}

}  // namespace
}  // namespace zavik::steering
