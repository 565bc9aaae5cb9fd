// The simulated all-users phonebook: entries with their properties,
// credentials, name validation and deletion.
#include "dialup/dialup_fixture.h"

namespace zavik::testing {
namespace {

TEST_F(DialUpTest, AnEntryKeepsEveryPropertyAndIsReplacedByTheNextWrite) {
  auto e = vpnEntry("203.0.113.7", platform::kVpnL2tpOnly);
  e.remoteDefaultGateway = false;
  e.encryptionType = 2;
  e.requireMsChap2 = true;
  // The entry reads back equal to what was written, including the fields changed from vpnEntry's
  // defaults.
  ASSERT_EQ(dialup.writeEntry(kBook, "0903957012", e), 0);
  EXPECT_EQ(dialup.entry("0903957012"), e);

  auto replaced = vpnEntry("198.51.100.1");
  ASSERT_EQ(dialup.writeEntry(kBook, "0903957012", replaced), 0);
  EXPECT_EQ(dialup.entry("0903957012"), replaced);
  // The second write replaces the first under the same name instead of adding an entry.
  EXPECT_EQ(dialup.entryNames(), std::vector<std::string>{"0903957012"});
}

TEST_F(DialUpTest, CredentialsAreStoredPerEntryAndLoadedAsDialParams) {
  ASSERT_EQ(dialup.writeEntry(kBook, "Line A", vpnEntry("203.0.113.1")), 0);
  ASSERT_EQ(dialup.writeEntry(kBook, "Line B", vpnEntry("203.0.113.2")), 0);
  // Storing under "line a" and loading as "LINE A" both find "Line A", so entry names are matched
  // without letter case.
  ASSERT_EQ(dialup.storeCredentials(kBook, "line a", {"radiusyun03\\bob", "s3cret:with,punct"}), 0);

  platform::DialParams params{"stale", "stale", "stale"};
  // The stale values are overwritten. entryName comes back in the stored spelling, and the
  // password keeps its punctuation unchanged.
  ASSERT_EQ(dialup.loadDialParams(kBook, "LINE A", params), 0);
  EXPECT_EQ(params.entryName, "Line A");
  EXPECT_EQ(params.userName, "radiusyun03\\bob");
  EXPECT_EQ(params.password, "s3cret:with,punct");
  // An entry without stored credentials loads empty ones.
  ASSERT_EQ(dialup.loadDialParams(kBook, "Line B", params), 0);
  EXPECT_EQ(params.userName, "");

  // Replacing the entry's properties keeps its credentials.
  ASSERT_EQ(dialup.writeEntry(kBook, "Line A", vpnEntry("203.0.113.9")), 0);
  EXPECT_EQ(dialup.credentials("Line A")->password, "s3cret:with,punct");

  // The dial uses what was loaded.
  dialup.setDefaultScript(platform::sim::SimDialUp::Script::neverSettle());
  ASSERT_EQ(dialup.loadDialParams(kBook, "Line A", params), 0);
  ASSERT_TRUE(dialup.dial(kBook, params).ok());
  ASSERT_EQ(dialup.dials().size(), 1u);
  // The dial goes to the server of the replacement entry and uses the loaded user name.
  EXPECT_EQ(dialup.dials()[0].server, "203.0.113.9");
  EXPECT_EQ(dialup.dials()[0].params.userName, "radiusyun03\\bob");
}

TEST_F(DialUpTest, OperationsOnAMissingEntryReportItMissing) {
  platform::DialParams params{"keep", "keep", "keep"};
  EXPECT_EQ(dialup.storeCredentials(kBook, "ghost", {"u", "p"}), platform::kDialEntryNotFound);
  EXPECT_EQ(dialup.loadDialParams(kBook, "ghost", params), platform::kDialEntryNotFound);
  // A failed load leaves the caller's params untouched.
  EXPECT_EQ(params.userName, "keep");
  EXPECT_EQ(dialup.deleteEntry(kBook, "ghost"), platform::kDialEntryNotFound);
}

TEST_F(DialUpTest, ValidateNameTellsFreeTakenAndUnusableNamesApart) {
  ASSERT_EQ(dialup.writeEntry(kBook, "1231235959999", vpnEntry("203.0.113.1")), 0);
  struct Row {
    std::string name;
    int result;
  };
  // Up to 256 characters are accepted and 257 are refused. A leading dot, a backslash or a "?"
  // makes a name unusable. Non-ASCII letters and blanks are allowed.
  const Row rows[] = {
      {"1231235959999", platform::kDialAlreadyExists},
      {"1231235959998", 0},
      {"", platform::kDialInvalidName},
      {".hidden", platform::kDialInvalidName},
      {"a\\b", platform::kDialInvalidName},
      {"what?", platform::kDialInvalidName},
      {std::string(257, '7'), platform::kDialInvalidName},
      {std::string(256, '7'), 0},
      {"线路 一", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.substr(0, 20));
    EXPECT_EQ(dialup.validateName(kBook, row.name), row.result);
  }
  // writeEntry applies the same name rules as validateName.
  EXPECT_EQ(dialup.writeEntry(kBook, "a/b", vpnEntry("203.0.113.1")), platform::kDialInvalidName);
}

TEST_F(DialUpTest, DeletionRemovesTheEntryOnceAndFreesItsName) {
  ASSERT_EQ(dialup.writeEntry(kBook, "0704", vpnEntry("203.0.113.1")), 0);
  ASSERT_EQ(dialup.storeCredentials(kBook, "0704", {"u", "p"}), 0);
  EXPECT_EQ(dialup.deleteEntry(kBook, "0704"), 0);
  // A second deletion of the same name finds nothing to delete.
  EXPECT_EQ(dialup.deleteEntry(kBook, "0704"), platform::kDialEntryNotFound);
  EXPECT_EQ(dialup.validateName(kBook, "0704"), 0);
  EXPECT_FALSE(dialup.credentials("0704"));
  // A new entry of the same name starts without the old credentials.
  ASSERT_EQ(dialup.writeEntry(kBook, "0704", vpnEntry("203.0.113.1")), 0);
  EXPECT_EQ(dialup.credentials("0704")->userName, "");
}

TEST_F(DialUpTest, RefusedWritesReturnTheirCodeAndChangeNothing) {
  ASSERT_EQ(dialup.writeEntry(kBook, "kept", vpnEntry("203.0.113.1")), 0);
  // From here on, every entry write returns 5 until writes are allowed again with 0. The existing
  // entry keeps its old server, and the new name is never created.
  dialup.refuseEntryWrites(5);
  EXPECT_EQ(dialup.writeEntry(kBook, "kept", vpnEntry("198.51.100.1")), 5);
  EXPECT_EQ(dialup.writeEntry(kBook, "new", vpnEntry("198.51.100.1")), 5);
  EXPECT_EQ(dialup.entry("kept")->localPhoneNumber, "203.0.113.1");
  EXPECT_FALSE(dialup.entry("new"));
  dialup.refuseEntryWrites(0);
  dialup.refuseCredentialWrites(1);
  EXPECT_EQ(dialup.storeCredentials(kBook, "kept", {"u", "p"}), 1);
  // The refused credential write leaves the empty user name that "kept" was written with.
  EXPECT_EQ(dialup.credentials("kept")->userName, "");
}

}  // namespace
}  // namespace zavik::testing
