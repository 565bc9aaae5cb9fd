// What the file registry does with what it finds on disk besides a good
// store: damaged stores, things that are not files, temporary files left by
// a writer that was killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "platform/posix/file_registry.h"
#include "platform/posix/registry_file_format.h"
#include "platform/sim/recording_log.h"
#include "registry_files.h"
#include "temp_dir.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::kUserKey;
using test::readFile;
using test::writeFile;

// Each test gets a fresh temporary directory. The store sits in a folder of its own, so the
// sibling files the registry makes (lock, temporaries, damaged copies) can be listed apart from
// anything else.
class RecoveryTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path folder = dir.path() / "zavik";
  fs::path file = folder / "registry";

  // create_directories returns true only when it created something, so this also asserts that the
  // folder did not exist yet.
  void SetUp() override { ASSERT_TRUE(fs::create_directories(folder)); }

  // Damaged copies are recognised by their name prefix alone. Their suffix varies, so tests
  // compare counts and contents, never full names.
  std::vector<std::string> keptCopies() const { return test::entriesStartingWith(folder, "registry.damaged-"); }
};

// A store as the registry writes it, so a rewrite with no change is byte-identical.
std::string goodStore() {
  // Holds three values under the user key, and the counts of readable values in the damage cases
  // build on these three.
  return std::string(kRegistryFileHeader) +
         "\n\n[HKCU\\Software]\n"
         "\n[HKCU\\Software\\zaviknodraclient]\n"
         "\"username\"=sz:\"alice\"\n"
         "\"password\"=sz:\"hunter2-secret\"\n"
         "\"savepassword\"=dword:00000001\n";
}

// Deterministic pseudo-random bytes: a fixed seed and a linear congruential step, keeping the top
// byte of each state, so every run sees the same noise.
std::string noise(std::size_t bytes) {
  std::string out;
  std::uint32_t x = 777;
  while (out.size() < bytes) {
    x = x * 1664525u + 1013904223u;
    out += static_cast<char>(x >> 24);
  }
  return out;
}

TEST_F(RecoveryTest, DamagedStoreIsKeptAsADatedCopyBeforeTheFirstChange) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t goodValues;  // values under kUserKey still readable
  };
  // goodValues traced case by case. The first case keeps the three stored values plus server,
  // route and the short dword acl, six in all, losing only the bad escape. The noise has no
  // section header, so nothing lands under the user key. The third case loses the header and the
  // unnamed first line (substr also drops the newline after the header). The fourth loses only its
  // unfinished last line.
  const Case cases[] = {
      {"one bad escape among good values",
       goodStore() + "\"lang\"=sz:\"%G1\"\n\"server\"=sz:\"a\"\n\"route\"=sz:\"3\"\n\"acl\"=dword:7\n", 6},
      {"a megabyte of binary noise after the header", std::string(kRegistryFileHeader) + "\n" + noise(1u << 20), 0},
      {"no header", "username=alice\n" + goodStore().substr(kRegistryFileHeader.size() + 1), 3},
      {"cut off in the middle of a line", goodStore() + "\"lang\"=sz:\"en", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is rebuilt for each case, so copies kept by an earlier case are not counted here.
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeFile(file, c.text);

    sim::RecordingLog log;
    FileRegistry reg(file, &log);
    EXPECT_TRUE(reg.writable());
    EXPECT_GT(reg.skippedLines(), 0u);
    EXPECT_TRUE(log.contains("registry", "unreadable"));
    EXPECT_TRUE(keptCopies().empty());  // reading alone changes nothing on disk
    EXPECT_EQ(readFile(file), c.text);

    // The copy count is checked only after writeValue, which changes the store in every case,
    // whether or not createKey already did.
    ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "savelang", std::uint32_t{2}));
    const auto kept = keptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(folder / kept[0]), c.text);
    EXPECT_TRUE(log.contains("registry", kept[0]));
    EXPECT_FALSE(log.mentions("hunter2"));  // names files and counts, never values

    // The store is clean now: later changes keep no more copies.
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "savelang", std::uint32_t{3}));
    EXPECT_EQ(keptCopies().size(), 1u);
    // A fresh instance shows that the rewrite dropped the bad lines but kept every readable value
    // plus the new one.
    FileRegistry again(file);
    EXPECT_EQ(again.skippedLines(), 0u);
    std::size_t values = 0;
    for (const auto& key : again.contents().snapshot())
      if (key.path() == kUserKey) values = key.values.size();
    EXPECT_EQ(values, c.goodValues + 1);
  }
}

// The instance read a clean store, and then the file was damaged behind its back. The write still
// rereads the disk, notices the damage and keeps that damaged version, not the one it first
// loaded.
TEST_F(RecoveryTest, DamageWrittenByAnotherProcessIsKeptToo) {
  writeFile(file, goodStore());
  FileRegistry reg(file);
  ASSERT_EQ(reg.skippedLines(), 0u);
  const std::string damaged = goodStore() + "\"token\"=sz:\"%ZZ\"\n";
  writeFile(file, damaged);  // after this registry read the store
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "savelang", "1"s));
  const auto kept = keptCopies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readFile(folder / kept[0]), damaged);
  // Readable values from the damaged file survive the rewrite.
  EXPECT_EQ(FileRegistry(file).readValue(Hive::CurrentUser, kUserKey, "password"), RegValue{"hunter2-secret"s});
}

// A write followed by a delete of the same value restores the exact bytes of goodStore. With no
// damage seen, neither change keeps a copy.
TEST_F(RecoveryTest, CleanStoresKeepNoCopies) {
  writeFile(file, goodStore());
  FileRegistry reg(file);
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "savelang", "1"s));
  ASSERT_TRUE(reg.deleteValue(Hive::CurrentUser, kUserKey, "savelang"));
  EXPECT_TRUE(keptCopies().empty());
  EXPECT_EQ(readFile(file), goodStore());
}

// Makes a Unix socket at p (and leaves it: the file stays after the descriptor is closed).
void makeSocket(const fs::path& p) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(p.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, p.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// Each case puts something other than a regular file at the store path, and reason is the word the
// log must use for it. Links are refused even when they lead to a good store.
TEST_F(RecoveryTest, OnlyARegularFileIsTakenForTheStore) {
  const fs::path elsewhere = dir.path() / "elsewhere";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"directory", [&] { fs::create_directory(file); }, "directory"},
      {"socket", [&] { makeSocket(file); }, "socket"},
      {"link to a good store", [&] { writeFile(elsewhere, goodStore()); fs::create_symlink(elsewhere, file); },
       "symbolic link"},
      {"dangling link", [&] { fs::create_symlink(dir.path() / "nowhere", file); }, "symbolic link"},
      {"link to a directory", [&] { fs::create_symlink(dir.path(), file); }, "symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    fs::create_directories(folder);
    c.make();
    // symlink_status does not follow links, so this records what sits at the path itself.
    const auto type = fs::symlink_status(file).type();

    sim::RecordingLog log;
    FileRegistry reg(file, &log);
    EXPECT_FALSE(reg.writable());
    EXPECT_TRUE(log.contains("registry", c.reason));
    EXPECT_FALSE(reg.createKey(Hive::CurrentUser, kUserKey));
    // An empty key path writes at the hive's root, and it is refused like any other change.
    EXPECT_FALSE(reg.writeValue(Hive::CurrentUser, "", "x", "y"s));
    EXPECT_EQ(fs::symlink_status(file).type(), type);  // left as it was
    // Only the link-to-a-good-store case makes this file, and its target must stay as it was.
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(readFile(elsewhere), goodStore());
    }
  }
}

// Opening a FIFO for reading blocks until a writer appears, so the check runs in a death-test
// child. If the child gets stuck there, alarm ends it with SIGALRM rather than exit code 0, and
// the test fails instead of hanging. std::_Exit reports the result without running destructors or
// exit handlers.
TEST_F(RecoveryTest, FifoAtThePathNeverBlocksStartUp) {
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // In a child process with an alarm: a registry that blocks on the FIFO is killed, not waited for.
  EXPECT_EXIT(
      {
        ::alarm(10);
        sim::RecordingLog log;
        FileRegistry reg(file, &log);
        const bool refused = !reg.writable() && !reg.writeValue(Hive::CurrentUser, "", "x", "y"s) &&
                             log.contains("registry", "FIFO");
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  // The FIFO itself is left in place.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// By these names, a leftover is removed only when it is a regular file named registry.tmp. plus
// exactly six letters or digits. A wrong prefix, three or seven characters, other symbols, a
// directory, a symlink or an extra suffix all stay.
TEST_F(RecoveryTest, StaleTemporaryFilesAreRemovedAtStart) {
  writeFile(file, goodStore());
  const fs::path outside = dir.path() / "outside";
  writeFile(outside, "not ours");
  // Stale: regular files named as the store's own temporaries.
  for (const char* name : {"registry.tmp.Ab3xZ9", "registry.tmp.000000"}) writeFile(folder / name, goodStore());
  // Not ours or not a plain leftover: all stay.
  const std::vector<std::string> kept = {"other.tmp.ABCDEF",   "registry.damaged-20240101-000000",
                                         "registry.tmp.abc",   "registry.tmp.abcdefg",
                                         "registry.tmp.ab-d_f", "registry.tmp.DIRDIR",
                                         "registry.tmp.LnkLnk", "registry.tmp.Ab3xZ9.bak"};
  for (const auto& name : kept) {
    // The link points at a file outside the folder, which must keep its contents, so removal must
    // not follow it.
    if (name == "registry.tmp.DIRDIR") fs::create_directory(folder / name);
    else if (name == "registry.tmp.LnkLnk") fs::create_symlink(outside, folder / name);
    else writeFile(folder / name, "x");
  }

  sim::RecordingLog log;
  FileRegistry reg(file, &log);
  // Starting also creates the lock file, so the listing shows it alongside the store and the kept
  // names.
  auto expected = kept;
  expected.push_back("registry");
  expected.push_back("registry.lock");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::entriesStartingWith(folder, ""), expected);
  EXPECT_EQ(readFile(outside), "not ours");
  EXPECT_TRUE(log.contains("registry", "removed 2 temporary files"));
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"alice"s});
}

// The lock is taken through a separate open of the lock file. flock locks belong to the open file
// description, so this lock conflicts with the registry's own open in this same process, just as
// another process's lock would. The constructor returns while the lock is held and leaves the
// temporary file in place.
TEST_F(RecoveryTest, TemporaryFileOfAWriterAtWorkIsLeftAlone) {
  writeFile(file, goodStore());
  writeFile(folder / "registry.tmp.Wr1ter", goodStore());
  {
    // Another process is writing: it holds the lock while its temporary file exists.
    const int fd = ::open((folder / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    FileRegistry reg(file);
    EXPECT_TRUE(fs::exists(folder / "registry.tmp.Wr1ter"));
    ::close(fd);
  }
  FileRegistry later(file);  // the writer is gone: now its file is stale
  EXPECT_FALSE(fs::exists(folder / "registry.tmp.Wr1ter"));
}

}  // namespace
}  // namespace zavik::platform::posix
