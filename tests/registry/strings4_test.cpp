/*
 * Tests strings4, a stateful front end that holds a hive, a key prefix, the open key, a value name
 * and a text buffer, and works on a registry through them. The intended order is
 * setrootkey/setprekey, then openkey, then setvaluename, then the read and write calls. A
 * SimRegistry lets the tests make writes fail, and FakeHttp serves httpget. Texts map to string
 * values and flags to the integers 1 and 0. Missing values read as empty or false, while wrong
 * types, refused writes and the lack of an open key throw RegistryError.
 */
#include "session/strings4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_registry.h"

namespace zavik::session {
namespace {

using platform::Hive;
using platform::RegValue;
using namespace std::string_literals;

// Answers every GET with a fixed body and remembers the addresses asked for.
class FakeHttp : public platform::HttpClient {
 public:
  // Not called by these tests; it answers with a default-built result.
  platform::HttpResult postForm(const std::string&, const std::vector<platform::FormField>&, int) override {
    return {};
  }
  // Records every address asked for, so a test can check the order of requests.
  std::string get(const std::string& url) override {
    urls.push_back(url);
    return body;
  }
  std::string body;
  std::vector<std::string> urls;
};

class Strings4Test : public ::testing::Test {
 protected:
  platform::sim::SimRegistry reg;
  FakeHttp http;
  // Declared after reg and http, so both exist when the references are taken.
  strings4 s{reg, http};
};

TEST_F(Strings4Test, HttpGetFillsTheTextOnlyWhenAsked) {
  http.body = "a|b";
  s.settext("kept");
  // With false, the body is only returned and the held text stays unchanged.
  EXPECT_EQ(s.httpget("http://127.0.0.1:8000/x", false), "a|b");
  EXPECT_EQ(s.gettext(), "kept");
  http.body = "";  // every failure reaches us as the empty text
  // With true, the result replaces the held text, even when it is empty.
  EXPECT_EQ(s.httpget("http://127.0.0.1:8000/y", true), "");
  EXPECT_EQ(s.gettext(), "");
  EXPECT_EQ(http.urls, (std::vector<std::string>{"http://127.0.0.1:8000/x", "http://127.0.0.1:8000/y"}));
}

TEST_F(Strings4Test, OpenkeyJoinsPrefixAndKey) {
  struct Case {
    const char* prefix;
    const char* key;
    const char* path;  // the key that must exist afterwards
  };
  // One leading backslash is dropped from the key, a non-empty prefix is joined to it with a
  // backslash, and an empty key or a lone backslash opens the prefix itself. Writing the path as a
  // value then proves the opened key is the one that gets written.
  const Case cases[] = {
      {"", "Software\\zaviknodraclient", "Software\\zaviknodraclient"},
      {"", "\\SOFTWARE\\zaviknodraclient", "SOFTWARE\\zaviknodraclient"},
      {"", "\\SOFTWARE\\", "SOFTWARE"},
      {"Software\\pre", "sub", "Software\\pre\\sub"},
      {"Software\\pre", "\\sub2", "Software\\pre\\sub2"},
      {"Software\\only", "", "Software\\only"},
      {"Software\\only", "\\", "Software\\only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " + " + c.key);
    s.setprekey(c.prefix);
    ASSERT_TRUE(s.openkey(c.key, true));
    EXPECT_TRUE(reg.keyExists(Hive::CurrentUser, c.path));
    s.setvaluename("marker");
    s.writetext(c.path);
    EXPECT_EQ(reg.readValue(Hive::CurrentUser, c.path, "marker"), RegValue{std::string(c.path)});
  }
  // Empty prefix and key: the hive's root.
  s.setprekey("");
  // The hive root always exists, so opening it succeeds without permission to create.
  ASSERT_TRUE(s.openkey("", false));
  s.setvaluename("rootvalue");
  s.writeflag(true);
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, "", "rootvalue"), RegValue{std::uint32_t{1}});
}

TEST_F(Strings4Test, OnlyOneLeadingBackslashIsRemoved) {
  ASSERT_TRUE(s.openkey("\\\\double", true));
  // currentpath keeps the rest after the first backslash.
  EXPECT_EQ(s.currentpath(), "\\double");
  // The store ignores the empty segment, so this is the key "double".
  EXPECT_TRUE(reg.keyExists(Hive::CurrentUser, "double"));
}

TEST_F(Strings4Test, RootSelectsTheHive) {
  // The hive applies to the next openkey. The other tests never set it and land in CurrentUser.
  s.setrootkey(Hive::LocalMachine);
  ASSERT_TRUE(s.openkey("\\SOFTWARE\\zaviknodraclient", true));
  s.setvaluename("apptype");
  s.writetext("1");
  EXPECT_EQ(reg.readValue(Hive::LocalMachine, "SOFTWARE\\zaviknodraclient", "apptype"), RegValue{"1"s});
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "SOFTWARE\\zaviknodraclient"));
}

TEST_F(Strings4Test, MissingKeyIsNotCreatedWithoutPermission) {
  EXPECT_FALSE(s.openkey("Software\\zaviknodraclient", false));
  EXPECT_FALSE(reg.keyExists(Hive::CurrentUser, "Software\\zaviknodraclient"));
  s.setvaluename("username");
  // The failed open leaves no key open, so the read throws instead of returning empty.
  EXPECT_THROW(s.readtext(false), RegistryError);  // no key is open

  reg.setReadOnly(true);
  EXPECT_FALSE(s.openkey("Software\\zaviknodraclient", true));  // creation refused
  reg.setReadOnly(false);
  EXPECT_TRUE(s.openkey("Software\\zaviknodraclient", true));
  reg.setReadOnly(true);
  // Opening an existing key without create succeeds even while the registry refuses writes.
  EXPECT_TRUE(s.openkey("Software\\zaviknodraclient", false));  // exists: opening needs no write
}

TEST_F(Strings4Test, MissingValuesReadAsEmptyAndFalse) {
  ASSERT_TRUE(s.openkey("Software\\zaviknodraclient", true));
  s.settext("held");
  // The empty name, the key's default value, is just as absent.
  for (const char* name : {"username", ""}) {
    SCOPED_TRACE(name);
    s.setvaluename(name);
    EXPECT_EQ(s.readtext(false), "");
    EXPECT_FALSE(s.readflag());
    EXPECT_FALSE(s.valueexists(name));
  }
  // Passing true copies the empty result into the buffer, replacing "held".
  EXPECT_EQ(s.readtext(true), "");
  EXPECT_EQ(s.gettext(), "");
}

TEST_F(Strings4Test, TextsAndFlagsRoundTrip) {
  ASSERT_TRUE(s.openkey("Software\\zaviknodraclient", true));
  s.setvaluename("username");
  s.writetext("张三");
  s.setvaluename("");
  s.writetext("default");
  s.setvaluename("savepassword");
  s.writeflag(true);
  s.setvaluename("taskmincheck");
  s.writeflag(false);

  EXPECT_EQ(reg.readValue(Hive::CurrentUser, "Software\\zaviknodraclient", "savepassword"), RegValue{std::uint32_t{1}});
  EXPECT_EQ(reg.readValue(Hive::CurrentUser, "Software\\zaviknodraclient", "taskmincheck"), RegValue{std::uint32_t{0}});

  // A fresh object sees the same store.
  strings4 other(reg, http);
  ASSERT_TRUE(other.openkey("software\\ZAVIKNODRACLIENT", false));
  other.setvaluename("USERNAME");
  EXPECT_EQ(other.readtext(true), "张三");
  EXPECT_EQ(other.gettext(), "张三");
  other.setvaluename("");
  EXPECT_EQ(other.readtext(false), "default");
  other.setvaluename("savepassword");
  EXPECT_TRUE(other.readflag());
  other.setvaluename("taskmincheck");
  EXPECT_FALSE(other.readflag());
  EXPECT_TRUE(other.valueexists("TaskMinCheck"));

  // Any non-zero integer reads as true.
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "odd", std::uint32_t{0x80000000u}));
  other.setvaluename("odd");
  // Only zero reads as false; the high bit alone still counts as true.
  EXPECT_TRUE(other.readflag());
}

TEST_F(Strings4Test, WrongTypeThrowsAndLeavesTheHeldText) {
  ASSERT_TRUE(reg.createKey(Hive::CurrentUser, "k"));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "k", "flag", std::uint32_t{1}));
  ASSERT_TRUE(reg.writeValue(Hive::CurrentUser, "k", "text", "1"s));
  ASSERT_TRUE(s.openkey("k", false));
  s.settext("held");
  s.setvaluename("flag");
  // The type check throws before the buffer is touched, so the held text survives.
  EXPECT_THROW(s.readtext(true), RegistryError);
  EXPECT_EQ(s.gettext(), "held");
  s.setvaluename("text");
  EXPECT_THROW(s.readflag(), RegistryError);
  EXPECT_TRUE(s.valueexists("flag"));
}

TEST_F(Strings4Test, RefusedWritesThrowAndKeepTheOldValue) {
  ASSERT_TRUE(s.openkey("Software\\zaviknodraclient", true));
  s.setvaluename("username");
  s.writetext("old");
  s.setvaluename("savepassword");
  s.writeflag(true);

  reg.setReadOnly(true);
  s.setvaluename("username");
  // A write the registry refuses turns into an exception rather than a silent no-op.
  EXPECT_THROW(s.writetext("new"), RegistryError);
  s.setvaluename("savepassword");
  EXPECT_THROW(s.writeflag(false), RegistryError);

  EXPECT_EQ(reg.readValue(Hive::CurrentUser, "Software\\zaviknodraclient", "username"), RegValue{"old"s});
  EXPECT_TRUE(s.readflag());
}

TEST_F(Strings4Test, ValueOperationsNeedAnOpenKey) {
  // Nothing open at first, after a failed open, and after a root change.
  const auto expectAllThrow = [&] {
    EXPECT_THROW(s.readtext(false), RegistryError);
    EXPECT_THROW(s.readflag(), RegistryError);
    EXPECT_THROW(s.writetext("x"), RegistryError);
    EXPECT_THROW(s.writeflag(true), RegistryError);
    EXPECT_THROW(s.valueexists("x"), RegistryError);
  };
  s.setvaluename("v");
  expectAllThrow();
  ASSERT_TRUE(s.openkey("k", true));
  EXPECT_FALSE(s.openkey("missing", false));
  expectAllThrow();
  ASSERT_TRUE(s.openkey("k", true));
  // Changing the hive drops the open key, so every value call throws until openkey runs again.
  s.setrootkey(Hive::LocalMachine);
  expectAllThrow();
  // Nothing landed in a hive root.
  EXPECT_FALSE(reg.readValue(Hive::CurrentUser, "", "v").has_value());
  EXPECT_FALSE(reg.readValue(Hive::LocalMachine, "", "v").has_value());
}

}  // namespace
}  // namespace zavik::session
