// The undo journal's file: entries survive a reopen (a new process), struck
// ones do not, a line cut short by a crash is dropped without spoiling the
// next entry, and an empty journal leaves an empty file.
#include "platform/posix/file_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;

struct FileJournalTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("zavik-journal-" + std::to_string(getpid()));
  fs::path file = dir / "state" / "changes.journal";
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string slurp() {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void appendRaw(const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
  }
};

TEST_F(FileJournalTest, EntriesSurviveAReopenAndStruckOnesDoNot) {
  std::uint64_t first = 0, third = 0;
  {
    FileJournal j(file);
    EXPECT_TRUE(j.entries().empty());
    first = j.add("route-delete 1 2 3").value_or(0);
    const auto second = j.add("dns - -");
    third = j.add("x;y  z").value_or(0);
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(j.strike(*second));
    EXPECT_TRUE(j.strike(*second));  // twice: nothing more to do
    EXPECT_EQ(j.add("two\nlines"), std::nullopt);
  }
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  FileJournal reopened(file);
  EXPECT_EQ(reopened.entries(),
            (std::vector<JournalEntry>{{first, "route-delete 1 2 3"}, {third, "x;y  z"}}));
  // New ids never repeat one still in the file.
  const auto next = reopened.add("later");
  ASSERT_TRUE(next);
  EXPECT_GT(*next, third);
}

TEST_F(FileJournalTest, ATornLastLineAndForeignLinesAreDropped) {
  {
    FileJournal j(file);
    ASSERT_TRUE(j.add("kept"));
  }
  appendRaw("garbage line\n+x no id\n-\n+7 cut sh");
  FileJournal j(file);
  ASSERT_EQ(j.entries().size(), 1u);
  EXPECT_EQ(j.entries()[0].text, "kept");
  ASSERT_TRUE(j.add("after the tear"));
  FileJournal again(file);
  ASSERT_EQ(again.entries().size(), 2u);
  EXPECT_EQ(again.entries()[1].text, "after the tear");
}

TEST_F(FileJournalTest, StrikingTheLastEntryEmptiesTheFile) {
  FileJournal j(file);
  const auto a = j.add("a"), b = j.add("b");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(j.strike(*a));
  EXPECT_FALSE(slurp().empty());
  EXPECT_TRUE(j.strike(*b));
  EXPECT_EQ(slurp(), "");
  EXPECT_TRUE(FileJournal(file).entries().empty());
}

TEST_F(FileJournalTest, AJournalThatCannotBeOpenedRefusesWrites) {
  fs::create_directories(file);  // a folder where the file should be
  FileJournal j(file);
  EXPECT_EQ(j.add("a"), std::nullopt);
  EXPECT_TRUE(j.entries().empty());
  EXPECT_FALSE(j.strike(1));
}

}  // namespace
}  // namespace zavik::platform::posix
