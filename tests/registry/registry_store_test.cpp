/*
 * Tests RegistryStore, an in-memory pair of hive trees holding keys with typed values, and
 * SimRegistry's read-only switch. Paths are split on backslashes, empty segments are dropped, and
 * names match without regard to ASCII case only. The first spelling of a key or value name is
 * kept, while later writes replace the value and its type. The tests also check snapshot order,
 * the depth limit, copies that share nothing, and a read-only registry that refuses every change
 * yet still opens existing keys.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_registry.h"

namespace zavik::platform {
namespace {

using Values = std::vector<std::pair<std::string, RegValue>>;

TEST(RegistryStore, PathsIgnoreEmptySegmentsAndAsciiCase) {
  RegistryStore reg;
  // The leading backslash only adds an empty segment. The missing parent SOFTWARE is created along
  // the way, which is why "Software" exists in the cases below.
  ASSERT_TRUE(reg.createKey(Hive::LocalMachine, "\\SOFTWARE\\zaviknodraclient"));
  ASSERT_TRUE(reg.writeValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "apptype", std::string("1")));

  struct Case {
    const char* path;
    bool exists;
    bool hasValue;
  };
  // Doubled, leading and trailing backslashes all reach the same key, and an empty path or a lone
  // backslash is the root. A prefix of a name does not match, and a bare last segment does not
  // match because lookup starts at the root. hasValue holds only for the key that got apptype,
  // which is looked up by an upper-case name.
  const Case cases[] = {
      {"SOFTWARE\\zaviknodraclient", true, true},
      {"\\SOFTWARE\\zaviknodraclient\\", true, true},
      {"\\\\software\\\\ZAVIKNODRACLIENT", true, true},
      {"Software", true, false},
      {"", true, false},
      {"\\", true, false},
      {"SOFTWARE\\zaviknodraclient\\sub", false, false},
      {"SOFTWARE\\zavik", false, false},
      {"zaviknodraclient", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reg.keyExists(Hive::LocalMachine, c.path), c.exists);
    EXPECT_EQ(reg.readValue(Hive::LocalMachine, c.path, "APPTYPE").has_value(), c.hasValue);
  }
  // The hives are separate trees.
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "SOFTWARE"));
}

TEST(RegistryStore, CaseFoldingIsAsciiOnly) {
  RegistryStore reg;
  // Only the non-ASCII first letter has to match byte for byte; the ASCII rest still folds.
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "\xC3\x84pfel"));  // "Äpfel" in UTF-8
  EXPECT_TRUE(reg.keyExists(Hive::CurrentUser, "\xC3\x84PFEL"));
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "\xC3\xA4pfel"));  // "äpfel": a different key
}

TEST(RegistryStore, FirstSpellingIsKeptForKeysAndValueNames) {
  RegistryStore reg;
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "Software\\ZavikNodraClient"));
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "SOFTWARE\\zaviknodraclient\\Sub"));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "software\\zaviknodraclient", "SavePassword", std::uint32_t{1}));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "software\\zaviknodraclient", "savepassword", std::uint32_t{0}));

  // snapshot lists parents before their children, the CurrentUser tree first and the LocalMachine
  // root last. Each path() keeps the spelling from the first createKey that made the key.
  const auto keys = reg.snapshot();
  std::vector<std::string> paths;
  for (const auto& k : keys) paths.push_back((k.hive == Hive::CurrentUser ? "U:" : "M:") + k.path());
  EXPECT_EQ(paths, (std::vector<std::string>{"U:", "U:Software", "U:Software\\ZavikNodraClient",
                                             "U:Software\\ZavikNodraClient\\Sub", "M:"}));
  // The second write with different casing replaced the value 1 by 0, but the name keeps its first
  // spelling.
  EXPECT_EQ(keys[2].values, (Values{{"SavePassword", RegValue{std::uint32_t{0}}}}));
}

TEST(RegistryStore, ValuesByNameAndType) {
  RegistryStore reg;
  const char* key = "Software\\zaviknodraclient";
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, key));

  // writeValue does not create a missing key: it fails and adds nothing to the tree.
  EXPECT_FALSE(reg.writeValue(Hive::CurrentUser, "Software\\missing", "x", std::string("v")));
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\missing"));
  // The empty name is the key's default value, and it is absent until it is written.
  EXPECT_FALSE(reg.readValue(Hive::CurrentUser, key, "").has_value());

  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, key, "", std::string("default")));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, key, "acltime", std::string("180")));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, key, "ACLTIME", std::uint32_t{7}));  // replaces, type too
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, key, ""), RegValue{std::string("default")});
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, key, "acltime"), RegValue{std::uint32_t{7}});

  EXPECT_TRUE(reg.deleteValue(Hive::CurrentUser, key, "AclTime"));
  // deleteValue reports whether anything was removed, so deleting the same name twice fails the
  // second time.
  EXPECT_FALSE(reg.deleteValue(Hive::CurrentUser, key, "acltime"));
  EXPECT_FALSE(reg.readValue(Hive::CurrentUser, key, "acltime").has_value());
  EXPECT_TRUE(reg.readValue(Hive::CurrentUser, key, "").has_value());

  // The hive root holds values too.
  EXPECT_TRUE(reg.writeValue(Hive::LocalMachine, "\\", "rootvalue", std::string("r")));
  EXPECT_EQ(reg.readValue(Hive::LocalMachine, "", "rootvalue"), RegValue{std::string("r")});
}

TEST(RegistryStore, LargeKeysStayConsistentThroughChanges) {
  // Far more subkeys and values than a key scans by hand, so lookups go
  // through the name index; names differ only in their last digits and case.
  constexpr int kCount = 300;
  RegistryStore reg;
  const auto keyName = [](int i) { return "Parent\\Key-" + std::to_string(i); };
  const auto valueName = [](int i) { return "Name-" + std::to_string(i); };
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(reg.createKey(Hive::CurrentUser, keyName(i)));
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "Parent", valueName(i), std::uint32_t(i)));
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "PARENT\\KEY-" + std::to_string(i)));  // exists: nothing new
    ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "parent", "NAME-" + std::to_string(i), std::uint32_t(i + 1000)));
  }
  // Deletes indices 0, 3, …, 297, which is 100 values.
  for (int i = 0; i < kCount; i += 3) ASSERT_TRUE(reg.deleteValue(Hive::CurrentUser, "Parent", "name-" + std::to_string(i)));
  // Indices 0, 6, …, 294 add 50 new values after the existing ones.
  for (int i = 0; i < kCount; i += 6) ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "Parent", "NEW-" + std::to_string(i), std::string("n")));

  // Deleting from the copy alone shows that the copy has its own name index rather than sharing
  // the original's.
  RegistryStore copy = reg;
  ASSERT_TRUE(copy.deleteValue(Hive::CurrentUser, "Parent", "Name-1"));
  for (const RegistryStore* store : {&reg, &copy}) {
    SCOPED_TRACE(store == &reg ? "original" : "copy");
    for (int i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(store->keyExists(Hive::CurrentUser, "parent\\key-" + std::to_string(i)));
      const bool deleted = i % 3 == 0 || (store == &copy && i == 1);
      EXPECT_EQ(store->readValue(Hive::CurrentUser, "Parent", valueName(i)),
                deleted ? std::nullopt : std::optional<RegValue>(std::uint32_t(i + 1000)));
      EXPECT_EQ(store->readValue(Hive::CurrentUser, "Parent", "new-" + std::to_string(i)).has_value(), i % 6 == 0);
    }
    EXPECT_FALSE(store->keyExists(Hive::CurrentUser, keyName(kCount)));
  }

  // One key per name, values in order of creation with their first spelling.
  const auto keys = reg.snapshot();
  // 2 + 300 + 1 = 303 keys.
  ASSERT_EQ(keys.size(), 2u + kCount + 1u);  // user root, Parent, its subkeys, machine root
  const auto& values = keys[1].values;
  // 300 − 100 + 50 = 250 values. Name-0 was deleted, so Name-1 comes first, still in its first
  // spelling although it was rewritten as NAME-1. The last value is NEW-294, because 294 is the
  // largest multiple of 6 below 300.
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kCount - kCount / 3 + kCount / 6));
  EXPECT_EQ(values.front().first, "Name-1");
  EXPECT_EQ(values.back().first, "NEW-" + std::to_string(kCount - 6));
}

TEST(RegistryStore, RefusesKeysDeeperThanTheLimit) {
  RegistryStore reg;
  std::string deep;
  // The trailing backslash adds only an empty segment, so this path is exactly kMaxDepth keys deep
  // and is accepted. One more segment is refused, and keyExists shows nothing of it was kept.
  for (std::size_t i = 0; i < RegistryStore::kMaxDepth; ++i) deep += "k\\";
  EXPECT_TRUE(reg.createKey(Hive::CurrentUser, deep));
  EXPECT_FALSE(reg.createKey(Hive::CurrentUser, deep + "one-more"));
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, deep + "one-more"));
}

TEST(RegistryStore, CopiesAreIndependent) {
  RegistryStore a;
  ASSERT_TRUE(a.createKey(Hive::CurrentUser, "k"));
  ASSERT_TRUE(a.writeValue(Hive::CurrentUser, "k", "v", std::string("old")));
  // b is a deep copy, so writing through it leaves a unchanged.
  RegistryStore b = a;
  ASSERT_TRUE(b.writeValue(Hive::CurrentUser, "k", "v", std::string("new")));
  EXPECT_EQ(a.readValue(Hive::CurrentUser, "k", "v"), RegValue{std::string("old")});
  // clear empties a only, and b keeps its keys.
  a.clear();
  EXPECT_FALSE(a.keyExists(Hive::CurrentUser, "k"));
  EXPECT_TRUE(b.keyExists(Hive::CurrentUser, "k"));
}

TEST(SimRegistry, ReadOnlyRefusesChangesAndKeepsContents) {
  sim::SimRegistry reg;
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "Software\\zaviknodraclient"));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username", std::string("old")));

  reg.setReadOnly(true);
  // createKey on an existing key succeeds in read-only mode, even spelled in another case, because
  // nothing has to be written.
  EXPECT_TRUE(reg.createKey(Hive::CurrentUser, "software\\ZAVIKNODRACLIENT"));  // exists: nothing to write
  EXPECT_FALSE(reg.createKey(Hive::CurrentUser, "Software\\other"));
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\other"));
  EXPECT_FALSE(reg.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username", std::string("new")));
  EXPECT_FALSE(reg.deleteValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username"));
  // After the refusals, the stored value is still the one written before the switch.
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username"), RegValue{std::string("old")});

  reg.setReadOnly(false);
  EXPECT_TRUE(reg.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username", std::string("new")));
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username"), RegValue{std::string("new")});
}

}  // namespace
}  // namespace zavik::platform
