// The helper's own journal: records read back as written, a file cut at
// any byte reads as its whole records before the cut and is never misread,
// damaged lines are skipped, and the file is compacted so that it cannot
// grow without bound. And the fixed folders it lives in.
#include "helper/undo_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "helper/root_folders.h"

namespace zavik::helper {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<UndoRecord> someRecords() {
  UndoRecord route;
  route.kind = UndoRecord::Kind::Route;
  route.route = {0, 0, 0, 0x011FA8C0, 2, 4, 10016, 0, 0, {100, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  route.description = "onlink,src=192.168.31.20,mtu=1400";
  UndoRecord dns;
  dns.kind = UndoRecord::Kind::Dns;
  dns.adapter = "wlp2s0";
  dns.servers = "198.18.7.53, 2001:db8::53";
  UndoRecord none = dns;
  none.servers.clear();
  UndoRecord entry;
  entry.kind = UndoRecord::Kind::Entry;
  entry.name = "1213231203";
  UndoRecord process;
  process.kind = UndoRecord::Kind::Process;
  process.pid = 4242;
  process.startTime = 123456789;
  process.name = "pppd";
  UndoRecord ipv6;
  ipv6.kind = UndoRecord::Kind::Ipv6Block;
  return {route, dns, none, entry, process, ipv6};
}

class UndoJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zavik-journal-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  fs::path file() const { return dir / "helper.journal"; }
};

TEST_F(UndoJournalTest, RecordsReadBackAfterARestart) {
  std::vector<std::uint64_t> ids;
  {
    UndoJournal journal(file());
    for (const auto& r : someRecords()) ids.push_back(*journal.add(r));
    EXPECT_TRUE(journal.strike(ids[3]));
  }
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  UndoJournal again(file());
  const auto live = again.live();
  ASSERT_EQ(live.size(), 5u);
  EXPECT_EQ(live.at(ids[0]), someRecords()[0]);
  EXPECT_EQ(live.at(ids[2]), someRecords()[2]);
  EXPECT_FALSE(live.contains(ids[3]));
  // Ids go on counting after a restart.
  EXPECT_GT(*again.add(someRecords()[3]), ids.back());
}

TEST_F(UndoJournalTest, AFileCutAtAnyByteReadsAsItsWholeRecordsBeforeTheCut) {
  std::string text;
  std::vector<std::size_t> ends;  // where each line ends
  std::uint64_t id = 0;
  for (const auto& r : someRecords()) {
    text += addedLine(++id, r);
    ends.push_back(text.size());
  }
  text += struckLine(2);
  ends.push_back(text.size());
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const JournalContents read = readJournal(std::string_view(text).substr(0, cut));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    EXPECT_EQ(read.lines, whole);
    EXPECT_EQ(read.damaged, 0u);
    EXPECT_EQ(read.wholeBytes, whole == 0 ? 0 : ends[whole - 1]);
    // Exactly the records of the whole lines, as written.
    const std::size_t added = std::min<std::size_t>(whole, 6);
    EXPECT_EQ(read.live.size(), added - (whole == 7 ? 1 : 0));
    for (const auto& [recordId, record] : read.live) EXPECT_EQ(record, someRecords()[recordId - 1]);
  }
}

TEST_F(UndoJournalTest, DamagedLinesAreSkippedAndACutTailIsRemoved) {
  std::string good = addedLine(1, someRecords()[0]) + addedLine(2, someRecords()[3]);
  std::string flipped = addedLine(3, someRecords()[1]);
  flipped[12] ^= 1;  // a byte of the record: the CRC no longer matches
  const std::string forged = "00000000 +4 route 0 0 0 0 2 4 3 0 0 0 0 0 0 0 %\n";
  const std::string cut = addedLine(5, someRecords()[4]).substr(0, 20);
  {
    std::ofstream out(file(), std::ios::binary);
    out << good << flipped << forged << cut;
  }
  ::chmod(file().c_str(), 0600);
  const JournalContents read = readJournal(slurp(file()));
  EXPECT_EQ(read.damaged, 2u);
  UndoJournal journal(file());
  EXPECT_EQ(journal.live().size(), 2u);
  // The cut line is gone from the file, so the next record starts a line.
  journal.add(someRecords()[2]);
  EXPECT_EQ(readJournal(slurp(file())).live.size(), 3u);
}

TEST_F(UndoJournalTest, CompactionKeepsTheFileBoundedWhileRecordsStayLive) {
  UndoJournal journal(file());
  const auto kept = *journal.add(someRecords()[0]);
  std::uintmax_t largest = 0;
  for (int round = 0; round < 300; ++round) {
    const auto id = *journal.add(someRecords()[1 + round % 4]);
    ASSERT_TRUE(journal.strike(id));
    largest = std::max(largest, fs::file_size(file()));
  }
  EXPECT_LT(largest, 4096u);
  EXPECT_LE(journal.lines(), 2 * 1 + 16 + 1);
  UndoJournal again(file());
  const auto live = again.live();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live.begin()->first, kept);
  EXPECT_GT(*again.add(someRecords()[3]), 300u);
  // Nothing live: the file is emptied.
  for (const auto& [id, record] : again.live()) again.strike(id);
  EXPECT_EQ(fs::file_size(file()), 0u);
}

TEST_F(UndoJournalTest, OnlyARegularFileOfItsOwnIsTheJournal) {
  const fs::path target = dir / "elsewhere";
  std::ofstream(target) << "";
  fs::create_symlink(target, file());
  UndoJournal linked(file());
  EXPECT_FALSE(linked.open());
  EXPECT_FALSE(linked.add(someRecords()[0]));
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_FALSE(UndoJournal(file()).open());
}

TEST_F(UndoJournalTest, RecordsWrittenAndStruckTogetherReadBackAfterARestart) {
  const auto records = someRecords();
  {
    UndoJournal journal(file());
    ASSERT_TRUE(journal.add(records[3]));
    const auto ids = journal.addAll({records[0], records[1], records[2]});
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_EQ(journal.lines(), 4u);
    EXPECT_TRUE(journal.strikeAll({2, 4, 4, 99}));  // twice, and one never written: once each
    EXPECT_EQ(journal.lines(), 6u);
    EXPECT_TRUE(journal.addAll({}).has_value());
  }
  UndoJournal again(file());
  const auto live = again.live();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live.at(1), records[3]);
  EXPECT_EQ(live.at(3), records[1]);
  // One record that would not read back: none of the call's is written.
  UndoRecord nameless;
  nameless.kind = UndoRecord::Kind::Entry;
  EXPECT_FALSE(again.addAll({records[4], nameless}));
  EXPECT_EQ(again.live().size(), 2u);
  EXPECT_EQ(*again.add(records[5]), 5u);
}

TEST_F(UndoJournalTest, RecordsThatWouldNotReadBackAreNotWritten) {
  UndoJournal journal(file());
  UndoRecord process;
  process.kind = UndoRecord::Kind::Process;
  process.pid = 0;
  process.name = "pppd";
  EXPECT_FALSE(journal.add(process));
  UndoRecord nameless;
  nameless.kind = UndoRecord::Kind::Entry;
  EXPECT_FALSE(journal.add(nameless));
  EXPECT_TRUE(journal.live().empty());
}

TEST_F(UndoJournalTest, FoldersAreRootsOwnNeverLinksAndPrivate) {
  if (::geteuid() != 0) GTEST_SKIP() << "the folders' owner checks need root";
  const fs::path state = dir / "var" / "lib" / "zavik";
  EXPECT_EQ(ensureRootFolder(state), "");
  EXPECT_EQ(fs::status(state).permissions(), fs::perms::owner_all);
  fs::permissions(state, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
  EXPECT_EQ(ensureRootFolder(state), "");
  EXPECT_EQ(fs::status(state).permissions(), fs::perms::owner_all);
  EXPECT_EQ(ensureRootFolder(dir / "sock", 0755), "");
  EXPECT_EQ(fs::status(dir / "sock").permissions(), fs::perms(0755));

  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_NE(ensureRootFolder(dir / "link").find("is not a folder (a symbolic link?)"), std::string::npos);
  EXPECT_NE(ensureRootFolder(dir / "link" / "below").find("symbolic link"), std::string::npos);
  fs::create_directories(dir / "users");
  ASSERT_EQ(::chown((dir / "users").c_str(), 65534, 65534), 0);
  EXPECT_NE(ensureRootFolder(dir / "users").find("owned by uid 65534"), std::string::npos);
  EXPECT_NE(ensureRootFolder(dir / "users" / "below").find("is not owned by root"), std::string::npos);
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  EXPECT_NE(ensureRootFolder(dir / "open" / "below").find("writable by other users"), std::string::npos);
  fs::permissions(dir / "open", fs::perms::all | fs::perms::sticky_bit);
  EXPECT_EQ(ensureRootFolder(dir / "open" / "below"), "");
  EXPECT_NE(ensureRootFolder("relative/path"), "");
}

}  // namespace
}  // namespace zavik::helper
