// The keyring backend of the secret-store port against a session bus of the
// test's own: GNOME Keyring itself, no bus, no service, a service that
// refuses and one that never answers.
#include "platform/posix/keyring_secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "keyring/keyring_test_bus.h"
#include "platform/sim/recording_log.h"
#include "support/stand_in_service.h"

namespace zavik::testing_bus {
namespace {

using platform::SecretAnswer;
using platform::posix::KeyringSecretStore;

struct KeyringStoreTest : ::testing::Test {
  platform::sim::RecordingLog log;

  void SetUp() override {
    if (!sessionBus().skipReason().empty()) GTEST_SKIP() << sessionBus().skipReason();
  }
  int logged(std::string_view text) {
    int n = 0;
    for (const auto& e : log.entries()) n += e.subsystem == "keyring" && e.text.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(KeyringStoreTest, GnomeKeyringKeepsFindsReplacesAndRemovesAnAccountsSecret) {
  GnomeKeyring keyring;
  if (!keyring.skipReason().empty()) GTEST_SKIP() << keyring.skipReason();
  KeyringSecretStore store(log);
  const std::string secret = "pa ss\t密码\x01";
  EXPECT_EQ(store.lookup("lin").answer, SecretAnswer::notFound);
  ASSERT_EQ(store.store("lin", secret).answer, SecretAnswer::done) << store.store("lin", secret).why;
  ASSERT_EQ(store.store("wen yu", "other").answer, SecretAnswer::done);
  auto found = store.lookup("lin");
  EXPECT_EQ(found.answer, SecretAnswer::done);
  EXPECT_EQ(found.secret, secret);
  // Storing again replaces the account's secret; the other account keeps its own.
  ASSERT_EQ(store.store("lin", "second").answer, SecretAnswer::done);
  EXPECT_EQ(store.lookup("lin").secret, "second");
  EXPECT_EQ(store.lookup("wen yu").secret, "other");
  EXPECT_EQ(store.lookup("li").answer, SecretAnswer::notFound);  // whole names only
  EXPECT_EQ(store.remove("lin").answer, SecretAnswer::done);
  EXPECT_EQ(store.lookup("lin").answer, SecretAnswer::notFound);
  EXPECT_EQ(store.remove("lin").answer, SecretAnswer::done);  // nothing left to remove
  EXPECT_EQ(store.lookup("wen yu").secret, "other");
  // A user name that is no UTF-8 text (a damaged registry) is refused, not sent.
  for (const std::string& bad : {std::string("lin\xff"), std::string("li\0n", 4)}) {
    const auto refused = store.store(bad, "x");
    EXPECT_EQ(refused.answer, SecretAnswer::refused);
    EXPECT_EQ(refused.why, "the user name is not UTF-8 text");
    EXPECT_EQ(store.lookup(bad).answer, SecretAnswer::refused);
  }
  EXPECT_EQ(store.lookup("li").answer, SecretAnswer::notFound);
  EXPECT_TRUE(log.entries().empty());
}

// Without a bus or a service on it nothing is kept, the backend says so
// once, and libsecret is never asked (it would start a bus of its own).
TEST_F(KeyringStoreTest, NoSessionBusOrNoServiceAnswersNoServiceAndLogsOnce) {
  struct Case {
    const char* name;
    const char* busAddress;  // nullptr: unset
    const char* runtimeDir;
    const char* why;
  } cases[] = {
      {"no address, no runtime folder", nullptr, nullptr, "no session bus"},
      {"a runtime folder without a bus", nullptr, "/nonexistent-runtime", "no session bus"},
      {"a bus that is not there", "unix:path=/nonexistent-bus/socket", nullptr, "the session bus does not answer"},
      {"a bus without the service", "", nullptr, "no Secret Service on the session bus"},
  };
  const std::string ours = sessionBus().address();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    if (c.busAddress)
      setenv("DBUS_SESSION_BUS_ADDRESS", *c.busAddress ? c.busAddress : ours.c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (c.runtimeDir)
      setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    KeyringSecretStore store(log, std::chrono::milliseconds(1000));
    const auto stored = store.store("lin", "secret");
    EXPECT_EQ(stored.answer, SecretAnswer::noService);
    EXPECT_NE(stored.why.find(c.why), std::string::npos) << stored.why;
    EXPECT_EQ(store.lookup("lin").answer, SecretAnswer::noService);
    EXPECT_EQ(store.remove("lin").answer, SecretAnswer::noService);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(logged(std::string(c.why) + ": the remembered password is kept in the registry file"), 1);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", ours.c_str(), 1);
}

TEST_F(KeyringStoreTest, AServiceThatRefusesAnswersRefusedWithItsReason) {
  StandInService refusing(sessionBus().address(), "org.freedesktop.secrets", [](sd_bus_message* m) {
    sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.AccessDenied", "the keyring is locked for %s",
                               "this caller");
    return 1;
  });
  ASSERT_TRUE(refusing.ready());
  KeyringSecretStore store(log, std::chrono::milliseconds(2000));
  for (const auto& result : {store.store("lin", "secret"), store.lookup("lin"), store.remove("lin")}) {
    EXPECT_EQ(result.answer, SecretAnswer::refused);
    EXPECT_NE(result.why.find("the keyring is locked for this caller"), std::string::npos) << result.why;
    EXPECT_EQ(result.secret, "");
  }
  EXPECT_FALSE(refusing.calls().empty());  // it was asked
  EXPECT_TRUE(log.entries().empty());       // the caller tells what a refusal means
}

TEST_F(KeyringStoreTest, AServiceThatNeverAnswersCountsAsNoServiceAtTheTimeOut) {
  StandInService silent(sessionBus().address(), "org.freedesktop.secrets", [](sd_bus_message*) { return 1; });
  ASSERT_TRUE(silent.ready());
  KeyringSecretStore store(log, std::chrono::milliseconds(300));
  const auto stored = store.store("lin", "secret");
  EXPECT_EQ(stored.answer, SecretAnswer::noService);
  EXPECT_NE(stored.why.find("did not answer within 300 ms"), std::string::npos) << stored.why;
  EXPECT_EQ(logged("did not answer"), 1);
}

}  // namespace
}  // namespace zavik::testing_bus
