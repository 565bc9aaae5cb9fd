/*
 * Checks one FileRegistry at a time against real files in a temporary directory. Values written by
 * one instance come back in a fresh one, with spelling, order and arbitrary bytes intact. Reading
 * tolerates damage by skipping and counting bad lines, and a refused or failed change leaves both
 * disk and memory as they were. CrashBeforeRename uses the onTempWritten hook to stop the process
 * between writing the temporary file and renaming it over the store. EnvScope lets the path tests
 * set and restore the variables the default path is read from.
 */
#include "platform/posix/file_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/posix/registry_file_format.h"
#include "registry_files.h"
#include "temp_dir.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test::kUserKey;
using test::modeOf;
using test::readFile;
using test::writeFile;

// Both parent folders start missing, so the first change has to create two levels of directories.
class FileRegistryTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path file = dir.path() / "conf" / "zavik" / "registry";
};

TEST_F(FileRegistryTest, MissingFileIsEmptyAndValuesSurviveAReopen) {
  {
    FileRegistry reg(file);
    EXPECT_TRUE(reg.writable());
    EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, kUserKey));
    EXPECT_FALSE(fs::exists(file));  // nothing written until something changes
    ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
    ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "Software\\zaviknodraclient\\empty"));
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{1}));
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "password", "p@ss"s));
    // The leading backslash is ignored: the writes below reach the same key without it.
    ASSERT_TRUE(reg.createKey(Hive::LocalMachine, "\\SOFTWARE\\zaviknodraclient"));
    ASSERT_TRUE(reg.writeValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "apptype", "1"s));
    ASSERT_TRUE(reg.writeValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "routetype", "3"s));
    ASSERT_TRUE(reg.deleteValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "routetype"));
  }
  FileRegistry again(file);
  EXPECT_EQ(again.skippedLines(), 0u);
  // Value names match without regard to case, and so do key paths in the next check.
  EXPECT_EQ(again.readValue(Hive::CurrentUser, kUserKey, "SAVEPASSWORD"), RegValue{std::uint32_t{1}});
  EXPECT_EQ(again.readValue(Hive::CurrentUser, kUserKey, "password"), RegValue{"p@ss"s});
  EXPECT_TRUE(again.keyExists(Hive::CurrentUser, "software\\zaviknodraclient\\EMPTY"));
  EXPECT_EQ(again.readValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "apptype"), RegValue{"1"s});
  EXPECT_FALSE(again.readValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "routetype").has_value());
  // Same path in both hives, but the hives stay apart.
  EXPECT_FALSE(again.readValue(Hive::LocalMachine, kUserKey, "password").has_value());
  EXPECT_FALSE(again.readValue(Hive::CurrentUser, kUserKey, "apptype").has_value());
}

// The store holds a value named password, so the file and the lock are owner-only. Both folders
// the registry created are owner-only as well, the one above included.
TEST_F(FileRegistryTest, StoreIsPrivateToTheUser) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "password", "secret"s));
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700u);
  // Only the store and its (empty) lock file are left: no temporary files.
  EXPECT_EQ(test::entriesStartingWith(file.parent_path(), ""), (std::vector<std::string>{"registry", "registry.lock"}));
  EXPECT_EQ(modeOf(file.string() + ".lock"), 0600u);
}

// Each case writes one string value into its own key under Software, plus a dword at the
// LocalMachine root whose name is built from the case. Every odd byte is thus tried as a key
// segment, a value name and a string value, and the largest 32-bit number is tried as a dword.
TEST_F(FileRegistryTest, ArbitraryBytesRoundTrip) {
  struct Case {
    std::string key;  // one key segment (a backslash separates keys, so none here)
    std::string name;
    std::string value;
  };
  // The cases aim at the format's own syntax (quotes, brackets, the % escape, @, edge spaces) and
  // at bytes that are not valid UTF-8. Strings with embedded NUL bytes use the s suffix, because
  // plain literals would end at the first NUL.
  const Case cases[] = {
      {"plain", "name", "value"},
      {"quote\"key", "quote\"name\"", "say \"hi\""},
      {"back]slash[", "C:\\dir\\", "\\\\server\\share\\"},
      {"new\nline", "cr\r\nlf", "line1\nline2\r\n"},
      {"nul\0key"s, "nul\0name"s, "a\0b\0"s},
      {"bytes\xff\x80", "\xfe\xc3", "\xc3\x28\xa0\xa1\xff"},
      {"中文键", "用户名", "张三 密码"},
      {"overlong\xc0\x80", "surrogate\xed\xa0\x80", "cut\xe5\xbc"},
      {"%41=", "%", "%%41 = sz:\"x\""},
      {"  spaced  ", " ", "  "},
      {"@", "@", "@"},
      {"[HKCU]", "[x]", "[HKLM\\y]"},
      {"tab\tend", "\t", "\x01\x1f\x7f"},
      {"empty-name", "", ""},
  };
  {
    FileRegistry reg(file);
    for (const auto& c : cases) {
      const std::string path = "Software\\" + c.key;
      ASSERT_TRUE(reg.createKey(Hive::CurrentUser, path));
      ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, path, c.name, c.value));
      ASSERT_TRUE(reg.writeValue(Hive::LocalMachine, "", c.name + "#n", std::uint32_t{0xFFFFFFFFu}));
    }
  }
  FileRegistry again(file);
  EXPECT_EQ(again.skippedLines(), 0u);
  for (const auto& c : cases) {
    // PrintToString escapes unprintable bytes so the trace stays readable.
    SCOPED_TRACE(testing::PrintToString(c.key));
    const std::string path = "Software\\" + c.key;
    EXPECT_EQ(again.readValue(Hive::CurrentUser, path, c.name), RegValue{c.value});
    EXPECT_EQ(again.readValue(Hive::LocalMachine, "", c.name + "#n"), RegValue{std::uint32_t{0xFFFFFFFFu}});
  }
  // Same set of keys, same spelling, same order.
  const auto before = again.contents().snapshot();
  FileRegistry third(file);
  const auto after = third.contents().snapshot();
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].segments, after[i].segments);
    EXPECT_EQ(before[i].values, after[i].values);
  }
}

// Each bad line counts as skipped and leaves its neighbours alone. A line ending in CR LF still
// loads, @ stands for the empty value name, and a later line for the same name wins. Lines after
// an unusable section header are dropped rather than filed under the previous key.
TEST_F(FileRegistryTest, GarbageLinesAreSkippedAndGoodLinesLoad) {
  fs::create_directories(file.parent_path());
  const std::string text =
      "not the header\n"
      "[HKCU\\Software\\zaviknodraclient]\n"
      "\"username\"=sz:\"alice\"\n"
      "\"broken\"=sz:\"no end\n"
      "\"badhex\"=dword:xyz\n"
      "\"toolong\"=dword:123456789\n"
      "\"badescape\"=sz:\"%G1\"\n"
      "\"short\"=sz:\"%4\"\n"
      "\"extra\"=sz:\"a\"b\"\n"
      "\"type\"=qword:1\n"
      "=sz:\"x\"\n"
      "@=sz:\"default\"\r\n"
      "\"savepassword\"=dword:1\n"
      "random \x01\xff garbage\n"
      "[HKXX\\Software\\lost]\n"
      "\"lost\"=sz:\"must not land in the previous key\"\n"
      "[HKCU\\Software\\\\double]\n"
      "\"lost2\"=sz:\"x\"\n"
      "[HKCU\\Software\\%5Cslash]\n"
      "[HKLM\\SOFTWARE\\zaviknodraclient\n"
      "[HKLM\\SOFTWARE\\zaviknodraclient]\n"
      "\"apptype\"=sz:\"0\"\n"
      "\"apptype\"=sz:\"1\"\n"
      "\0\0\0\n"s
      "[HKLM\\SOFTWARE\\trunc]\n"
      "\"cut\"=sz:\"abc";
  writeFile(file, text);

  FileRegistry reg(file);
  EXPECT_TRUE(reg.writable());
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"alice"s});
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, ""), RegValue{"default"s});
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, "savepassword"), RegValue{std::uint32_t{1}});
  EXPECT_EQ(reg.readValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "apptype"), RegValue{"1"s});
  EXPECT_TRUE(reg.keyExists(Hive::LocalMachine, "SOFTWARE\\trunc"));
  // These include a nine-digit dword, an escape with one hex digit, a stray quote and an unknown
  // type. lost and lost2 are looked for under the user key to prove they did not fall into it.
  for (const char* name : {"broken", "badhex", "toolong", "badescape", "short", "extra", "type", "lost", "lost2"})
    EXPECT_FALSE(reg.readValue(Hive::CurrentUser, kUserKey, name).has_value()) << name;
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\lost"));
  // An empty segment between backslashes makes the whole header unusable; it is not read as a
  // shorter path.
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\double"));
  // The truncated last line is lost even though its section header loaded.
  EXPECT_FALSE(reg.readValue(Hive::LocalMachine, "SOFTWARE\\trunc", "cut").has_value());
  EXPECT_EQ(reg.skippedLines(), 19u);

  // The next change keeps the damaged file as it was, then writes a clean
  // file that keeps what was good.
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "savelang", "2"s));
  const auto kept = test::entriesStartingWith(file.parent_path(), "registry.damaged-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(readFile(file.parent_path() / kept[0]), text);
  FileRegistry again(file);
  EXPECT_EQ(again.skippedLines(), 0u);
  EXPECT_EQ(again.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"alice"s});
}

// A fixed-seed linear congruential step picks 200000 characters, so every run gets the same noise.
// sizeof alphabet - 1 leaves out the terminating NUL.
TEST_F(FileRegistryTest, BinaryNoiseLoadsWithoutCrashing) {
  fs::create_directories(file.parent_path());
  std::string noise;
  std::uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    // Mostly the format's own characters, so many lines come close to valid.
    const char alphabet[] = "[]\\\"=%@:szdwor HKCULM0123456789abcdef\n\r\xff";
    noise += alphabet[(x >> 16) % (sizeof alphabet - 1)];
  }
  writeFile(file, std::string(kRegistryFileHeader) + "\n" + noise);
  FileRegistry reg(file);
  EXPECT_TRUE(reg.writable());
  EXPECT_GT(reg.skippedLines(), 0u);
  EXPECT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
  EXPECT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "k", "v"s));
}

TEST_F(FileRegistryTest, FailedWriteChangesNothing) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "old"s));
  const std::string onDisk = readFile(file);

  // The store's directory turns into a plain file: nothing can be written there.
  const fs::path storeDir = file.parent_path();
  // The folder is swapped for a plain file of the same name, so every attempt to write fails.
  fs::rename(storeDir, dir.path() / "moved");
  writeFile(storeDir, "");

  EXPECT_FALSE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "new"s));
  EXPECT_FALSE(reg.deleteValue(Hive::CurrentUser, kUserKey, "username"));
  EXPECT_FALSE(reg.createKey(Hive::CurrentUser, "Software\\other"));
  // Failed changes leave the loaded values as they were.
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"old"s});
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\other"));
  EXPECT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));  // exists: no write needed

  // Once the directory is back, writing works again from the unchanged contents.
  fs::remove(storeDir);
  fs::rename(dir.path() / "moved", storeDir);
  // The failed attempts left the store's bytes untouched.
  EXPECT_EQ(readFile(file), onDisk);
  // This write starts from the contents as they were before the failures: old survives and the
  // refused key stays absent.
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "password", "pw"s));
  FileRegistry again(file);
  EXPECT_EQ(again.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"old"s});
  EXPECT_EQ(again.readValue(Hive::CurrentUser, kUserKey, "password"), RegValue{"pw"s});
}

// Worked with a cap of N: the value is N/3 + 1 newlines (rounded down). Escaped at three bytes
// each, it needs at least N + 1 bytes, over the cap even before names and keys are counted.
TEST_F(FileRegistryTest, ChangeThatWouldPassTheSizeCapIsRefused) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "", "small", "x"s));
  const std::string before = readFile(file);
  // Escaped, these bytes triple: the store could never be loaded again.
  EXPECT_FALSE(reg.writeValue(Hive::CurrentUser, "", "big", std::string(FileRegistry::kMaxFileSize / 3 + 1, '\n')));
  EXPECT_EQ(readFile(file), before);
  // The refused value is absent from memory as well, and a later small change still succeeds.
  EXPECT_FALSE(reg.readValue(Hive::CurrentUser, "", "big").has_value());
  EXPECT_TRUE(reg.writeValue(Hive::CurrentUser, "", "small", "y"s));
}

// Nothing can be read from a directory, so writing is refused rather than replacing the directory
// with an empty store.
TEST_F(FileRegistryTest, UnreadableStoreIsNeverReplaced) {
  fs::create_directories(file);  // a directory where the file should be
  FileRegistry reg(file);
  EXPECT_FALSE(reg.writable());
  EXPECT_FALSE(reg.createKey(Hive::CurrentUser, kUserKey));
  EXPECT_FALSE(reg.writeValue(Hive::LocalMachine, "", "x", "y"s));
  EXPECT_TRUE(fs::is_directory(file));
}

// Stops the process the way a crash or power loss would: after the new
// contents are in the temporary file, before it replaces the store.
class CrashBeforeRename : public FileRegistry {
 public:
  using FileRegistry::FileRegistry;

 protected:
  // Called once the temporary file is fully written. _Exit skips destructors, so nothing in the
  // registry can tidy up afterwards.
  void onTempWritten(const fs::path&) override { std::_Exit(3); }
};

using FileRegistryDeathTest = FileRegistryTest;

// googletest runs suites whose names end in DeathTest before other suites. EXPECT_EXIT runs the
// block in a child process, so only the child dies, and exit code 3 comes from the hook.
TEST_F(FileRegistryDeathTest, CrashBeforeRenameLeavesTheOldStore) {
  {
    FileRegistry reg(file);
    ASSERT_TRUE(reg.createKey(Hive::CurrentUser, kUserKey));
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "old"s));
  }
  const std::string before = readFile(file);

  EXPECT_EXIT(
      {
        CrashBeforeRename reg(file);
        reg.writeValue(Hive::CurrentUser, kUserKey, "username", "new"s);
      },
      ::testing::ExitedWithCode(3), "");

  // The rename never happened, so the store still holds the old bytes.
  EXPECT_EQ(readFile(file), before);
  // The dead writer's temporary file is there, complete, and is not mistaken for the store.
  const auto leftovers = test::entriesStartingWith(file.parent_path(), "registry.tmp.");
  ASSERT_EQ(leftovers.size(), 1u);
  const fs::path leftover = file.parent_path() / leftovers[0];
  // Loaded as a store of its own, the leftover holds the new value, which shows it was complete.
  EXPECT_EQ(FileRegistry(leftover).readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"new"s});

  // The next start removes it: it holds the saved password and nobody will finish it.
  FileRegistry reg(file);
  // Nobody holds the lock now, so this start treats the leftover as stale.
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"old"s});
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, kUserKey, "username", "after"s));
  EXPECT_EQ(FileRegistry(file).readValue(Hive::CurrentUser, kUserKey, "username"), RegValue{"after"s});
}

// Sets or clears environment variables for one scope and puts them back.
class EnvScope {
 public:
  // Records the earlier state before changing it. A null value unsets the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string, since a later setenv or unsetenv may invalidate the
    // pointer getenv returned.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  // Restoring in reverse order means a variable set twice ends at its value from before the first
  // set.
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// From the cases: a non-empty ZAVIK_REGISTRY_FILE is used as is. Otherwise XDG_CONFIG_HOME is used
// only when it is non-empty and absolute, with HOME/.config used in its place, and zavik/registry
// is appended in both cases.
TEST(FileRegistryPath, ChosenFromTheEnvironment) {
  struct Case {
    const char* file;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/reg", "/cfg", "/home/u", "/x/reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/zavik/registry"},
      {"", "/cfg", "/home/u", "/cfg/zavik/registry"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/zavik/registry"},
      {nullptr, "", "/home/u", "/home/u/.config/zavik/registry"},
      {nullptr, "relative/cfg", "/home/u", "/home/u/.config/zavik/registry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Declared inside the loop, so each case's settings are undone before the next case begins.
    EnvScope env;
    env.set("ZAVIK_REGISTRY_FILE", c.file);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(FileRegistry::defaultPath(), fs::path(c.expected));
  }
}

TEST(FileRegistryPath, DefaultConstructorUsesTheEnvironment) {
  test::TempDir dir;
  EnvScope env;
  // setenv copies the value, so the temporary path may end with this statement.
  env.set("ZAVIK_REGISTRY_FILE", (dir.path() / "store").c_str());
  FileRegistry reg;
  // With no argument, the path is taken from the environment.
  EXPECT_EQ(reg.file(), dir.path() / "store");
  // The store lands directly at that path, with no zavik folder added.
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "", "v", "1"s));
  EXPECT_TRUE(fs::exists(dir.path() / "store"));
}

}  // namespace
}  // namespace zavik::platform::posix
