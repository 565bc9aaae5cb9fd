// Several clients on one store: no change of one may be lost by another, and
// each sees the others' changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/posix/file_registry.h"
#include "platform/sim/recording_log.h"
#include "registry_files.h"
#include "temp_dir.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::kUserKey;

// The zavik folder is not created here; the registry has to make it.
class SharedStoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path file = dir.path() / "zavik" / "registry";
};

// Holds the store's lock the way another writer would, with a plain flock.
class ForeignLock {
 public:
  // LOCK_NB makes the attempt fail at once instead of waiting. A lock already held by the registry
  // then shows up as a failed expectation, not a hung test.
  explicit ForeignLock(const fs::path& lockFile) : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~ForeignLock() { release(); }
  // Closing the descriptor drops the flock. fd_ becomes -1, so the destructor's later call does
  // nothing.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Neither instance is reopened, yet each read reflects the other's last write. Reads and changes
// must therefore pick up what is on disk, and a write by one instance must merge into the values
// the other added, not overwrite them.
TEST_F(SharedStoreTest, TwoInstancesKeepAndSeeEachOthersValues) {
  FileRegistry a(file);
  FileRegistry b(file);  // both read the store before either wrote
  ASSERT_TRUE(a.createKey(Hive::CurrentUser, kUserKey));
  EXPECT_TRUE(b.keyExists(Hive::CurrentUser, kUserKey));
  ASSERT_TRUE(a.writeValue(Hive::CurrentUser, kUserKey, "username", "alice"s));
  ASSERT_TRUE(b.writeValue(Hive::CurrentUser, kUserKey, "savelang", std::uint32_t{2}));
  ASSERT_TRUE(a.writeValue(Hive::CurrentUser, kUserKey, "password", "pw"s));
  EXPECT_EQ(b.readValue(Hive::CurrentUser, kUserKey, "password"), RegValue{"pw"s});
  EXPECT_EQ(a.readValue(Hive::CurrentUser, kUserKey, "savelang"), RegValue{std::uint32_t{2}});

  // Same-size rewrites in quick succession are still seen.
  for (const char* v : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(v);
    // Every value has the same length, so each rewrite leaves the file the same size. The reader
    // has to notice the change by more than its size.
    ASSERT_TRUE(b.writeValue(Hive::CurrentUser, kUserKey, "acltime", std::string(v)));
    EXPECT_EQ(a.readValue(Hive::CurrentUser, kUserKey, "acltime"), RegValue{std::string(v)});
  }

  // A delete by one is seen by the other, whose own delete then finds nothing.
  ASSERT_TRUE(b.deleteValue(Hive::CurrentUser, kUserKey, "username"));
  EXPECT_FALSE(a.readValue(Hive::CurrentUser, kUserKey, "username").has_value());
  // Deleting a value that is already gone reports false.
  EXPECT_FALSE(a.deleteValue(Hive::CurrentUser, kUserKey, "username"));

  // A key made by one is there for the other's writes.
  ASSERT_TRUE(b.createKey(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient"));
  // Key paths match without regard to case: a key made under one spelling takes a write under
  // another, and the fresh read below uses the first spelling.
  ASSERT_TRUE(a.writeValue(Hive::LocalMachine, "software\\ZAVIKNODRACLIENT", "apptype", "1"s));

  FileRegistry fresh(file);
  EXPECT_EQ(fresh.readValue(Hive::CurrentUser, kUserKey, "password"), RegValue{"pw"s});
  EXPECT_EQ(fresh.readValue(Hive::CurrentUser, kUserKey, "savelang"), RegValue{std::uint32_t{2}});
  EXPECT_EQ(fresh.readValue(Hive::CurrentUser, kUserKey, "acltime"), RegValue{"4"s});
  EXPECT_FALSE(fresh.readValue(Hive::CurrentUser, kUserKey, "username").has_value());
  EXPECT_EQ(fresh.readValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "apptype"), RegValue{"1"s});
}

// The pipe is a start gate. The child waits for one byte, which the parent writes only once its
// own instance exists, so the two write loops overlap.
TEST_F(SharedStoreTest, WritersInTwoProcessesLoseNothing) {
  constexpr int kEach = 40;
  {
    FileRegistry seed(file);
    ASSERT_TRUE(seed.createKey(Hive::CurrentUser, kUserKey));
  }
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char c;
    // Each side closed the pipe end it does not use. If the parent dies before writing, read
    // returns end-of-file and the child exits 2 instead of hanging. Exit 1 means one of its writes
    // failed. _exit skips the exit handlers inherited from the parent.
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    FileRegistry reg(file);
    for (int i = 0; i < kEach; ++i)
      if (!reg.writeValue(Hive::CurrentUser, kUserKey, "child" + std::to_string(i), std::uint32_t(i))) ::_exit(1);
    ::_exit(0);
  }
  ::close(go[0]);
  FileRegistry reg(file);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  ::close(go[1]);
  for (int i = 0; i < kEach; ++i)
    EXPECT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "parent" + std::to_string(i), "p" + std::to_string(i)));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  FileRegistry fresh(file);
  // No skipped lines means no write tore or interleaved with another.
  EXPECT_EQ(fresh.skippedLines(), 0u);
  for (int i = 0; i < kEach; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fresh.readValue(Hive::CurrentUser, kUserKey, "child" + std::to_string(i)), RegValue{std::uint32_t(i)});
    EXPECT_EQ(fresh.readValue(Hive::CurrentUser, kUserKey, "parent" + std::to_string(i)),
              RegValue{"p" + std::to_string(i)});
    // The parent's instance sees the child's values too.
    EXPECT_TRUE(reg.readValue(Hive::CurrentUser, kUserKey, "child" + std::to_string(i)).has_value());
  }
}

TEST_F(SharedStoreTest, ChangeWaitsWhileAnotherWriterHoldsTheLock) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
  const std::string before = test::readFile(file);

  // The default lock timeout has to outlast the 200 ms sleep below, or the write would fail
  // instead of waiting.
  ForeignLock other(reg.lockFile());
  std::atomic<bool> done{false};
  // A plain bool is enough here: it is read only after join, which orders the thread's write
  // before the read.
  bool wrote = false;
  std::thread writer([&] {
    wrote = reg.writeValue(Hive::CurrentUser, kUserKey, "username", "bob"s);
    done = true;
  });
  // The sleep only gives the writer time to block. A failure here means the writer wrote without
  // the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done);
  EXPECT_EQ(test::readFile(file), before);
  other.release();
  writer.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(FileRegistry(file).readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"bob"s});
}

TEST_F(SharedStoreTest, LockHeldPastTheTimeOutFailsTheChange) {
  sim::RecordingLog log;
  FileRegistry reg(file, &log);
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "old"s));
  // Shortened so that the held lock outlasts it and the change fails quickly.
  reg.setLockTimeout(std::chrono::milliseconds(30));
  {
    ForeignLock other(reg.lockFile());
    EXPECT_FALSE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "new"s));
    EXPECT_FALSE(reg.createKey(Hive::CurrentUser, "Software\\other"));
  }
  EXPECT_TRUE(log.contains("registry", "lock"));
  // A refused change leaves the in-memory contents as they were too.
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"old"s});
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\other"));
  // With the lock gone, the same change goes through.
  EXPECT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "new"s));
}

}  // namespace
}  // namespace zavik::platform::posix
