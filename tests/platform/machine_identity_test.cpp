// The machine identity the registration sends: the simulated Windows
// machine's, this Linux machine's, and the fields as the client cuts and
// composes them.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/posix/linux_machine_identity.h"
#include "platform/sim/sim_machine_identity.h"
#include "platform/sim/sim_registry.h"
#include "service/machine_fields.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

using platform::Hive;
using platform::sim::kCurrentVersionKey;
using platform::sim::SimMachineIdentity;

// The thread token's SID takes priority once it is set; with neither token set the result is
// empty.
TEST(SimMachineIdentity, SidComesFromTheThreadTokenElseTheProcessToken) {
  platform::sim::SimRegistry registry;
  SimMachineIdentity id(registry);
  id.processTokenSid = "S-1-5-21-11-22-33-1001";
  EXPECT_EQ(id.userSid(), "S-1-5-21-11-22-33-1001");
  id.threadTokenSid = "S-1-5-21-11-22-33-500";
  EXPECT_EQ(id.userSid(), "S-1-5-21-11-22-33-500");
  id.threadTokenSid.reset();
  id.processTokenSid.reset();
  EXPECT_EQ(id.userSid(), "");
}

TEST(SimMachineIdentity, OsNameIsTheRegistrysProductNameAndTheWordSize) {
  platform::sim::SimRegistry registry;
  SimMachineIdentity id(registry);
  // Nothing installed: the product name is empty, the word size still shows.
  EXPECT_EQ(service::getosname(id), " (64)");
  id.installProductName("Windows 7 Ultimate");
  EXPECT_EQ(service::getosname(id), "Windows 7 Ultimate (64)");
  id.is64 = false;
  // is64 changes only the suffix, never the product name.
  EXPECT_EQ(service::getosname(id), "Windows 7 Ultimate (32)");
  // A value of the wrong type cannot be read as the name.
  registry.writeValue(Hive::LocalMachine, kCurrentVersionKey, "ProductName", std::uint32_t{7});
  // The word size is still appended even though the name cannot be read.
  EXPECT_EQ(service::getosname(id), " (32)");
}

TEST(MachineFields, ComputerNameIsCutToWhatASixteenCharacterBufferHolds) {
  const struct {
    const char* name;
    const char* sent;
  } cases[] = {
      {"", ""},
      {"ZAVIK-PC", "ZAVIK-PC"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},                  // 15: fits
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO"},                 // 16: the terminator needs the last place
      {"build-server-07.example.net", "build-server-07"},      // a Linux host name
      {"办公室电脑一二三四五六七八九十甲乙", "办公室电脑一二三四五六七八九十"},  // characters, not bytes
  };
  // The last case has 17 characters and keeps 15, so the limit counts characters even though each
  // one takes several bytes in UTF-8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(service::pcname(c.name), c.sent);
  }
}

// machineFields yields usersid, usermac, userpcname and userosname, in that order, built from the
// identity, the adapter table and the registry.
TEST(MachineFields, TheFourValuesInTheirOrder) {
  testing::SimPlatform sim;
  sim.identity.installProductName("Windows 10 Pro");
  // Eighteen characters are cut to the first 15, giving DESKTOP-7Q2K4LM.
  sim.identity.computerNameText = "DESKTOP-7Q2K4LMNX8";
  sim.identity.processTokenSid = "S-1-5-21-4-5-6-1001";
  sim.identity.is64 = false;
  platform::Adapter nic;
  nic.name = "{A1}";
  nic.ifIndex = 7;
  nic.typeName = "ETHER";
  // The six bytes are expected as uppercase hex pairs joined by dashes.
  nic.physicalAddress = std::string("\x3c\x97\x0e\x01\xa0\xff", 6);
  nic.firstGateway = platform::sim::ipv4("192.168.8.1");
  sim.iptables.addAdapter(nic);
  platform::RouteRecord def;
  // The route's next hop and interface index are the same as the adapter's gateway and ifIndex.
  def.nextHop = platform::sim::ipv4("192.168.8.1");
  def.ifIndex = 7;
  def.type = 4;
  def.protocol = 3;
  sim.iptables.addMachineRoute(def);

  const auto fields = service::machineFields(sim.platform);
  ASSERT_EQ(fields.size(), 4u);
  const std::pair<const char*, const char*> expected[] = {{"usersid", "S-1-5-21-4-5-6-1001"},
                                                          {"usermac", "3C-97-0E-01-A0-FF"},
                                                          {"userpcname", "DESKTOP-7Q2K4LM"},
                                                          {"userosname", "Windows 10 Pro (32)"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fields[i].name, expected[i].first);
    EXPECT_EQ(fields[i].value, expected[i].second);
  }
  // Nothing obtainable: every value but the word size is sent empty.
  sim.identity.processTokenSid.reset();
  sim.identity.computerNameText.clear();
  sim.registry.deleteValue(Hive::LocalMachine, kCurrentVersionKey, "ProductName");
  sim.iptables.failReads(platform::sim::SimIpTables::Table::Adapters, 5, "Access is denied.");
  const auto empty = service::machineFields(sim.platform);
  EXPECT_EQ(empty[0].value, "");
  EXPECT_EQ(empty[1].value, "");
  EXPECT_EQ(empty[2].value, "");
  // Only the word-size suffix survives, because is64 is still set on the identity.
  EXPECT_EQ(empty[3].value, " (32)");
}

// Covers double quotes, single quotes, no quotes, backslash escapes, leading spaces with a CRLF
// ending, a repeated key where the last one wins, an unterminated quote that keeps the rest, an
// empty value, and a commented line or longer key that is ignored.
TEST(LinuxMachineIdentity, PrettyNameOfOsRelease) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=Gentoo\n", "Gentoo"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME \\\\ ok\"\n", "Say \"hi\" $HOME \\ ok"},
      {"  PRETTY_NAME=\"indented\"\r\n", "indented"},
      {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"\n", "second"},
      {"PRETTY_NAME=\"unterminated", "unterminated"},
      {"PRETTY_NAME=\n", ""},
      {"# PRETTY_NAME=\"commented\"\nNAME=Linux\n", ""},
      {"XPRETTY_NAME=\"other key\"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::posix::prettyNameOf(c.text), c.name);
  }
}

TEST(LinuxMachineIdentity, WordSizeOfTheMachineType) {
  for (const char* m : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64", "loongarch64"}) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(platform::posix::is64BitMachine(m));
  }
  // s390 is 32-bit while s390x is 64-bit, so a matching prefix is not enough; an empty name counts
  // as not 64-bit.
  for (const char* m : {"i686", "armv7l", "s390", "mips", ""}) {
    SCOPED_TRACE(m);
    EXPECT_FALSE(platform::posix::is64BitMachine(m));
  }
}

TEST(LinuxMachineIdentity, ThisMachinesValues) {
  const auto dir = std::filesystem::temp_directory_path() / ("zavik-os-release-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto first = dir / "os-release", second = dir / "usr-lib-os-release";
  std::ofstream(second) << "PRETTY_NAME=\"Fallback Linux 1\"\n";
  {
    // The first file is missing: the second one answers.
    platform::posix::LinuxMachineIdentity id({first.string(), second.string()});
    EXPECT_EQ(id.productName(), "Fallback Linux 1");
    std::ofstream(first) << "NAME=Zed\nPRETTY_NAME=\"Zed OS 3 (Quill)\"\n";
    EXPECT_EQ(id.productName(), "Zed OS 3 (Quill)");
    // A directory in its place is no file to read.
    std::filesystem::remove(first);
    std::filesystem::create_directory(first);
    EXPECT_EQ(id.productName(), "Fallback Linux 1");
  }
  std::filesystem::remove_all(dir);

  platform::posix::LinuxMachineIdentity id;
  // On Linux the SID is S-1-22-1- followed by the decimal user id.
  EXPECT_EQ(id.userSid(), "S-1-22-1-" + std::to_string(::getuid()));
  EXPECT_TRUE(std::regex_match(id.userSid(), std::regex("S-1-22-1-[0-9]+")));
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(id.computerName(), u.nodename);
  // The reported word size must match this test binary's own pointer width.
  EXPECT_EQ(id.is64BitSystem(), sizeof(void*) == 8);
}

}  // namespace
}  // namespace zavik
