// The diagnostic log on disk: one line per entry, private, rotated by size.
#include "platform/posix/file_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;

// The folder name carries the process id; TearDown removes it, and each test then creates the
// paths it needs.
struct FileLogTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("zavik-log-test-" + std::to_string(::getpid()));
  void TearDown() override { fs::remove_all(dir); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(FileLogTest, OneLinePerEntryInAPrivateFolder) {
  const fs::path file = dir / "state" / "zavik" / "client.log";
  {
    FileLog log(file);
    log.warning("http", "GET http://h/x failed:\r\nstatus 500");  // a line end in a text cannot forge an entry
    log.error("registry", "write refused");
  }
  const std::string text = read(file);
  std::istringstream lines(text);
  std::string first, second, extra;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  EXPECT_FALSE(std::getline(lines, extra));
  // The \r\n inside the text comes out as two spaces, so a single entry stays on a single line.
  EXPECT_NE(first.find("warning [http] GET http://h/x failed:  status 500"), std::string::npos) << first;
  // Levels are padded to the width of "warning", so "error" is followed by three spaces before the
  // bracket.
  EXPECT_NE(second.find("error   [registry] write refused"), std::string::npos) << second;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The file must be owner read/write only, and the folder created for it owner-only as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileLogTest, RotatesBySizeKeepingOneOlderFile) {
  const fs::path file = dir / "client.log";
  FileLog log(file, 1000);
  // Each entry is 47 or 48 characters before the line prefix, so 50 entries exceed 2000 bytes.
  // That means the file must have rotated more than once, yet only the single .1 file is checked.
  for (int i = 0; i < 50; ++i) log.info("test", "entry " + std::to_string(i) + std::string(40, 'x'));
  EXPECT_LE(fs::file_size(file), 1000u);
  fs::path older = file;
  older += ".1";
  ASSERT_TRUE(fs::exists(older));
  EXPECT_LE(fs::file_size(older), 1000u);
  // The newest entry must be in the live file, not in the rotated one.
  EXPECT_NE(read(file).find("entry 49"), std::string::npos);
}

TEST_F(FileLogTest, AnUnwritableLogDropsEntriesQuietly) {
  fs::create_directories(dir);
  const fs::path fifo = dir / "client.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // not a regular file: never opened for good
  FileLog log(fifo);
  log.error("test", "goes nowhere");  // must not block or throw
  // An empty path gives nowhere to write, and the test passes as long as both calls return.
  FileLog nowhere{fs::path()};
  nowhere.error("test", "goes nowhere either");
}

}  // namespace
}  // namespace zavik::platform::posix
