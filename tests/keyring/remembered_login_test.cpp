// The remembered login of a whole client on the real registry file and GNOME
// Keyring: a registry written by an earlier client, with the password in
// clear, still fills the dialog; the next successful login moves the
// password into the keyring and out of the file; without the keyring the
// file keeps it again, readable by its owner alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/client.h"
#include "keyring/keyring_test_bus.h"
#include "platform/posix/curl_http_client.h"
#include "platform/posix/file_registry.h"
#include "platform/posix/keyring_secret_store.h"
#include "server/demo_service.h"
#include "support/sim_platform.h"

namespace zavik::testing_bus {
namespace {

using platform::Hive;
using platform::SecretAnswer;
constexpr const char* kUserKey = "Software\\zaviknodraclient";

struct RememberedLoginTest : ::testing::Test {
  fs::path dir = makeTempDir();
  fs::path file = dir / "registry";
  server::DemoService service;
  testing::SimPlatform sim;
  platform::posix::CurlHttpClient curl;
  service::ServiceHosts hosts;
  std::string typedPassword;  // what the dialog showed

  void SetUp() override {
    if (!sessionBus().skipReason().empty()) GTEST_SKIP() << sessionBus().skipReason();
    ASSERT_TRUE(service.start(0));
    hosts = service::ServiceHosts::allAt(service.host());
  }
  void TearDown() override {
    service.stop();
    fs::remove_all(dir);
  }
  // One run of the client on the registry file: the dialog shows what it
  // remembers; the user types the password where it is empty, and logs in.
  bool runClient(platform::SecretStore& secrets) {
    platform::posix::FileRegistry registry(file, &sim.log);
    platform::Platform platform{sim.loop,  registry,  curl,       sim.shell,   sim.iptables, sim.dns,
                                sim.journal, sim.icmp, sim.log,  sim.identity, sim.dialup, sim.services,
                                sim.resolver, sim.clock, sim.browser, sim.hotkeys, secrets};
    sim.ui.modalScripts["Tfrmlogin"] = [this](ui::Window& w) {
      auto& d = static_cast<ui::LoginDialog&>(w);
      typedPassword = d.edt_pass.text();
      if (d.edt_pass.text().empty()) d.edt_pass.setText("demo123");
      d.btn_login.click();
    };
    app::Client client(platform, sim.ui, hosts);
    return client.start();
  }
  std::string fileText() {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::optional<platform::RegValue> value(const char* name) {
    platform::posix::FileRegistry registry(file);
    return registry.readValue(Hive::CurrentUser, kUserKey, name);
  }
};

TEST_F(RememberedLoginTest, OlderClearTextRegistryMovesIntoTheKeyringAndBackWithoutIt) {
  std::optional<GnomeKeyring> keyring;
  keyring.emplace();
  if (!keyring->skipReason().empty()) GTEST_SKIP() << keyring->skipReason();
  {
    // What a client before the keyring left behind.
    platform::posix::FileRegistry earlier(file);
    ASSERT_TRUE(earlier.createKey(Hive::CurrentUser, kUserKey));
    earlier.writeValue(Hive::CurrentUser, kUserKey, "savepassword", std::uint32_t{1});
    earlier.writeValue(Hive::CurrentUser, kUserKey, "username", std::string("demo"));
    earlier.writeValue(Hive::CurrentUser, kUserKey, "password", std::string("demo123"));
  }
  ASSERT_NE(fileText().find("demo123"), std::string::npos);

  platform::posix::KeyringSecretStore secrets(sim.log);
  ASSERT_TRUE(runClient(secrets));
  EXPECT_EQ(typedPassword, "demo123");  // read from the older file
  EXPECT_EQ(fileText().find("demo123"), std::string::npos);
  EXPECT_FALSE(value("password"));
  EXPECT_EQ(value("passwordkeyring"), platform::RegValue(std::uint32_t{1}));
  EXPECT_EQ(value("username"), platform::RegValue(std::string("demo")));
  EXPECT_EQ(secrets.lookup("demo").secret, "demo123");

  // The next start fills the dialog from the keyring.
  typedPassword.clear();
  ASSERT_TRUE(runClient(secrets));
  EXPECT_EQ(typedPassword, "demo123");

  // The keyring gone: the dialog cannot show the password, and the one
  // typed again stays in the file, as before the keyring; the log says so once.
  keyring.reset();
  sim.log.clear();
  platform::posix::KeyringSecretStore none(sim.log);
  ASSERT_TRUE(runClient(none));
  EXPECT_EQ(typedPassword, "");
  EXPECT_EQ(value("password"), platform::RegValue(std::string("demo123")));
  EXPECT_EQ(value("passwordkeyring"), platform::RegValue(std::uint32_t{0}));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int told = 0;
  for (const auto& e : sim.log.entries())
    told += e.subsystem == "keyring" && e.text.find("kept in the registry file") != std::string::npos;
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(sim.log.contains("login", "the remembered password cannot be read from the keyring"));
}

}  // namespace
}  // namespace zavik::testing_bus
