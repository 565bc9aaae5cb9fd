// The service on another address and its lines moved into a /24 network:
// how a test lab puts real VPN servers behind the catalogue's lines.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/line_codec.h"
#include "server/demo_data.h"
#include "server/replies.h"
#include "service_client.h"
#include "util/ini_document.h"
#include "util/strings.h"
#include "util/tokens.h"

namespace zavik::server {
namespace {

// Each case pairs a network text with the prefix linePrefixOf must give, the empty string meaning
// refused: a /24 yields its first three numbers and a dot, while another mask, no mask, three or
// five numbers, a number over 255, an empty or non-digit part and a trailing blank are all
// refused.
TEST(LinePrefix, TakesOnlyADottedSlash24Network) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.99.0.0/24", "10.99.0."},
      {"192.168.7.1/24", "192.168.7."},  // the host part does not matter
      {"255.255.255.0/24", "255.255.255."},
      {"10.99.0.0/16", ""},
      {"10.99.0.0", ""},
      {"10.99.0/24", ""},
      {"10.99.0.0.0/24", ""},
      {"10.256.0.0/24", ""},
      {"10..0.0/24", ""},
      {"10.99.0.x/24", ""},
      {"1000.1.1.1/24", ""},
      {"10.99.0.0/24 ", ""},
      {"", ""},
  };
  // The network text is streamed on failure so the failing case is named.
  for (const auto& [network, prefix] : cases) EXPECT_EQ(linePrefixOf(network), prefix) << network;
}

TEST(LinePrefix, LinesKeepTheirLastNumber) {
  for (const auto& line : demoLines()) {
    // With no prefix a line keeps its own address.
    EXPECT_EQ(servedAddress(line, ""), line.address);
    const std::string moved = servedAddress(line, "10.99.0.");
    EXPECT_EQ(moved.substr(0, 8), "10.99.0.") << moved;
    EXPECT_EQ(moved.substr(8), line.address.substr(line.address.rfind('.') + 1));
  }
}

// Builds the checkcode a line check posts: login tokens from the user and password, two check keys
// from those tokens, then the code from the two keys.
std::string checkcodeFor(const std::string& user, const std::string& password) {
  const auto tokens = util::logintokens(user, password);
  const auto [checkkey1, checkkey2] = util::checkkeys(tokens.userkey, tokens.passkey);
  return util::makecheckcode(checkkey1, checkkey2);
}

TEST(LineNetwork, CatalogueAndLineCheckUseTheMovedAddresses) {
  DemoService service;
  // Set before start, so both the catalogue and the line check below work with the moved
  // addresses.
  service.setLinePrefix("10.99.0.");
  ASSERT_TRUE(service.start(0));
  testing::ServiceClient client(service.port());

  const auto tokens = util::logintokens("demo", "demo123");
  const auto list = client.get("/sysadmin/useradmin/vpnlistnodra28.php?viewstr=" + tokens.viewstr + "&&viewuser=demo");
  ASSERT_TRUE(list.ok);
  const auto doc = util::IniDocument::parse(list.text);
  std::set<std::string> addresses;
  for (const auto& area : doc.sectionNames())
    for (const auto& [name, value] : doc.entries(area))
      addresses.insert(catalogue::decodelineip(util::strings(value).splitfive(",")[0]));
  EXPECT_EQ(addresses.size(), 10u);
  for (const auto& address : addresses) EXPECT_EQ(address.substr(0, 8), "10.99.0.") << address;
  EXPECT_EQ(addresses.count("10.99.0.14"), 1u);

  auto lineCheck = [&](const std::string& serverip) {
    return client
        .post("/sysadmin/useradmin/ipchecknodra28.php",
              {{"serverip", serverip}, {"username", "demo"}, {"Upassword", "demo123"},
               {"checkcode", checkcodeFor("demo", "demo123")}})
        .text;
  };
  // 南京电信 (last number 14): its own user with the account's password.
  const auto fields = util::strings(lineCheck("10.99.0.14")).splitfive(std::string(kLineUserMarker));
  // The field after the line-user marker is the line's user name, base64-encoded twice.
  EXPECT_EQ(catalogue::base64decode(catalogue::base64decode(fields[1])), "zvnj14");
  // The old address is no catalogue line any more.
  EXPECT_EQ(lineCheck("127.0.0.14"), "error");
}

TEST(LineNetwork, ServiceOnAnotherAddressNamesItselfThere) {
  DemoService service;
  ASSERT_TRUE(service.start(0, "127.0.0.2"));
  // host() joins the bound address with the port that start chose for port 0.
  EXPECT_EQ(service.host(), "127.0.0.2:" + std::to_string(service.port()));
  httplib::Client there("127.0.0.2", service.port());
  const auto reply = there.Get("/sysadmin/useradmin/netchecknodra28.php");
  ASSERT_TRUE(reply);
  // In the netcheck reply split at "|", field 2 is the service's own host and field 0 begins with
  // the caller's address, ended by a "-".
  const auto fields = util::strings(reply->body).splitfive("|");
  EXPECT_EQ(fields[2], service.host());
  // The user's address as the service sees it (this test connects from 127.0.0.1).
  EXPECT_EQ(util::strings(fields[0]).splitfive("-")[0], "127.0.0.1");
  // Nothing answers on 127.0.0.1 at that port.
  httplib::Client loopback("127.0.0.1", service.port());
  // Two seconds bound the attempt, so the expected failure does not hold up the test.
  loopback.set_connection_timeout(std::chrono::seconds(2));
  EXPECT_FALSE(loopback.Get("/sysadmin/useradmin/netchecknodra28.php"));
}

}  // namespace
}  // namespace zavik::server
