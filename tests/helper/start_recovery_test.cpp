// The helper's start after a run that was killed with changes in force.
#include "helper/start_recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/helper/fake_machine.h"

namespace zavik::helper {
namespace {

namespace fs = std::filesystem;

struct Lines : platform::Log {
  void write(platform::LogLevel, std::string_view, std::string_view text) override { all += std::string(text) + "\n"; }
  std::string all;
};

// The DNS values of a link that went away with its pppd (killed with the
// helper) went with the link: nothing to write back, and not a failure;
// the machine's adapters get theirs back.
TEST(StartRecoveryTest, DnsOfALinkThatWentAwayIsNotAFailure) {
  const fs::path dir = fs::temp_directory_path() / ("zavik-recovery-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  testing::FakeTables tables;
  testing::FakeDns dns;
  testing::FakeDialUp dialup{tables};
  dns.values = {{"enp3s0", "fe80::1%enp3s0"}};
  dns.gone = {"ppp0"};
  Lines log;
  {
    UndoJournal journal(dir / "helper.journal");
    ASSERT_TRUE(journal.open());
    UndoRecord ppp;
    ppp.kind = UndoRecord::Kind::Dns;
    ppp.adapter = "ppp0";
    UndoRecord wired;
    wired.kind = UndoRecord::Kind::Dns;
    wired.adapter = "enp3s0";
    wired.servers = "192.168.31.1,2001:db8::53";
    ASSERT_TRUE(journal.add(wired));
    ASSERT_TRUE(journal.add(ppp));
  }
  UndoJournal journal(dir / "helper.journal");
  ASSERT_TRUE(journal.open());
  const StartRecovery r = recoverAtStart(journal, tables, dns, dialup, {}, log);
  EXPECT_EQ(r.records, 2u);
  EXPECT_EQ(r.failed, 0u) << log.all;
  EXPECT_EQ(r.undone, 2u);
  EXPECT_EQ(dns.writes, std::vector<std::string>{"enp3s0=192.168.31.1,2001:db8::53"});
  EXPECT_TRUE(journal.live().empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zavik::helper
