// The server check, the catalogue, the route lists, the web pages and the
// line check, read the way the client reads them.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "catalogue/line_codec.h"
#include "catalogue/pick_address.h"
#include "server/account_store.h"
#include "server/demo_data.h"
#include "server/replies.h"
#include "service_client.h"
#include "util/ini_document.h"
#include "util/strings.h"
#include "util/tokens.h"

namespace zavik::server {
namespace {

using testing::ServiceTest;

// The server check script; its reply is one line of "|"-separated fields.
const std::string kCheck = "/sysadmin/useradmin/netchecknodra28.php";

// Query string the list scripts need: viewstr from util::logintokens for these credentials, then a
// doubled "&&" before viewuser, sent exactly this way by every list test.
std::string listQuery(const std::string& user, const std::string& password) {
  return "?viewstr=" + util::logintokens(user, password).viewstr + "&&viewuser=" + user;
}

// The default reply has five "|"-separated fields. Host and download URL come from service.host(),
// so the reply points back at the instance that answered it.
TEST_F(ServiceTest, CheckReplyNamesThisServiceByDefault) {
  const auto answer = get(kCheck);
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "127.0.0.1-127.0.0.2|2.8-1-2|" + service.host() + "|(http://" + service.host() +
                             "/nodraclient28/download.htm)|2");
}

TEST_F(ServiceTest, CheckReplyFieldsAreConfigurable) {
  CheckReply reply;
  reply.userpeerip = "127.0.0.5";
  reply.bypassip = "127.0.0.6";
  reply.latestversion = "2.9";
  reply.updatemode = "3";
  reply.gamerouteswitch = "1";
  reply.host = "127.0.0.1:7000";
  reply.downloadurl = "http://127.0.0.1:7000/setup.exe";
  reply.changeipswitch = "1";
  service.setCheckReply(reply);
  EXPECT_EQ(get(kCheck).text,
            "127.0.0.5-127.0.0.6|2.9-3-1|127.0.0.1:7000|(http://127.0.0.1:7000/setup.exe)|1");
}

// Two instances run at once on different ports, and field index 2 of each check reply is that
// instance's own host.
TEST(DemoServicePair, EachInstanceNamesItselfInTheCheckReply) {
  DemoService check, fallback;
  ASSERT_TRUE(check.start(0));
  ASSERT_TRUE(fallback.start(0));
  ASSERT_NE(check.port(), fallback.port());
  for (DemoService* s : {&check, &fallback}) {
    const auto fields = util::strings(testing::ServiceClient(s->port()).get(kCheck).text).splitfive("|");
    EXPECT_EQ(fields[2], s->host());
  }
}

struct CatalogueCase {
  std::string script;
  std::vector<std::string> areas;
  std::string someLine;  // present in the first area
  std::size_t lines;
};

// Each catalogue variant parses as an INI document with areas as sections in fixed order. Each
// entry is a line whose comma fields are an encoded address that decodelineip turns into a
// loopback address, a load such as "35%", a 0/1 flag and a credential mode from 1 to 9. The plain
// variants hold ten lines and the flush variants eleven.
TEST_F(ServiceTest, CatalogueInEveryVariantDecodesToLoopbackLines) {
  const CatalogueCase cases[] = {
      {"/sysadmin/useradmin/vpnlistnodra28.php", {"华东电信", "华南电信", "华北网通"}, "上海电信1", 10},
      {"/sysadmin/useradmin/vpnlistnodra28_en.php",
       {"East China Telecom", "South China Telecom", "North China Netcom"},
       "Shanghai-1",
       10},
      {"/sysadmin/useradmin/vpnlistnodra28_tw.php", {"華東電信", "華南電信", "華北網通"}, "上海電信1", 10},
      {"/sysadmin/useradmin/flushvpnlistnodra28.php", {"华东电信", "华南电信", "华北网通"}, "上海电信3", 11},
      {"/sysadmin/useradmin/flushvpnlistnodra28_en.php",
       {"East China Telecom", "South China Telecom", "North China Netcom"},
       "Shanghai-3",
       11},
      {"/sysadmin/useradmin/flushvpnlistnodra28_tw.php",
       {"華東電信", "華南電信", "華北網通"},
       "上海電信3",
       11},
  };
  // The accepted credential modes, compared as strings against the fourth comma field.
  const std::set<std::string> credmodes = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (const auto& c : cases) {
    const auto answer = get(c.script + listQuery("demo", "demo123"));
    ASSERT_TRUE(answer.ok) << c.script;
    // Chinese names arrive as GBK bytes.
    EXPECT_NE(answer.raw.find(util::toServiceCodePage(c.areas[0])), std::string::npos) << c.script;
    const auto doc = util::IniDocument::parse(answer.text);
    EXPECT_EQ(doc.sectionNames(), c.areas) << c.script;
    EXPECT_NE(doc.value(c.areas[0], c.someLine), "") << c.script;

    // Counts lines over all areas; the address set must reach the same size, so no two lines share
    // an address.
    std::size_t lines = 0;
    std::set<std::string> addresses;
    for (const auto& area : doc.sectionNames()) {
      for (const auto& [name, value] : doc.entries(area)) {
        ++lines;
        const auto fields = util::strings(value).splitfive(",");
        const std::string address = catalogue::decodelineip(fields[0]);
        EXPECT_TRUE(std::regex_match(address, std::regex(R"(127\.0\.0\.\d{1,3})"))) << name << " " << address;
        addresses.insert(address);
        EXPECT_TRUE(std::regex_match(fields[1], std::regex(R"(\d{1,3}%)"))) << fields[1];
        EXPECT_TRUE(fields[2] == "0" || fields[2] == "1") << fields[2];
        EXPECT_EQ(credmodes.count(fields[3]), 1u) << fields[3];
      }
    }
    EXPECT_EQ(lines, c.lines) << c.script;
    EXPECT_EQ(addresses.size(), lines) << "every line has its own address";
  }
}

// For each list script, only the right viewstr of an existing user returns a document. A wrong
// password, an unknown user or no query at all gives an empty body. setCheckListKeys(false) lifts
// the key check, so a bare request then gets the document.
TEST_F(ServiceTest, ListDocumentsNeedTheRightListKey) {
  const std::string scripts[] = {"/sysadmin/useradmin/vpnlistnodra28.php",
                                 "/sysadmin/useradmin/flushvpnlistnodra28_en.php",
                                 "/sysadmin/gameapi/routelistnodra28_tw.php"};
  for (const auto& script : scripts) {
    EXPECT_FALSE(get(script + listQuery("demo", "demo123")).text.empty()) << script;
    EXPECT_TRUE(get(script + listQuery("demo", "wrong")).text.empty()) << script;
    EXPECT_TRUE(get(script + listQuery("nobody", "demo123")).text.empty()) << script;
    EXPECT_TRUE(get(script).text.empty()) << script;
  }
  service.setCheckListKeys(false);
  EXPECT_FALSE(get(scripts[0]).text.empty());
}

// Each route list starts with the all-games section named in the variant language, followed by at
// least three game sections. Every game entry splits at "|" into fields whose first two are dotted
// quads.
TEST_F(ServiceTest, RouteListsStartWithAllGamesThenGameRanges) {
  const std::pair<std::string, std::string> cases[] = {
      {"/sysadmin/gameapi/routelistnodra28.php", "全部游戏"},
      {"/sysadmin/gameapi/routelistnodra28_en.php", "global"},
      {"/sysadmin/gameapi/routelistnodra28_tw.php", "全部遊戲"},
  };
  for (const auto& [script, allGames] : cases) {
    const auto doc = util::IniDocument::parse(get(script + listQuery("soon", "soon123")).text);
    const auto sections = doc.sectionNames();
    ASSERT_GE(sections.size(), 4u) << script;
    EXPECT_EQ(sections[0], allGames);
    // Starts at 1, skipping the all-games section, whose entries are not checked here.
    for (std::size_t i = 1; i < sections.size(); ++i) {
      const auto entries = doc.entries(sections[i]);
      EXPECT_FALSE(entries.empty()) << sections[i];
      for (const auto& [key, value] : entries) {
        const auto fields = util::strings(value).splitten("|");
        const std::regex quad(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
        EXPECT_TRUE(std::regex_match(fields[0], quad)) << value;
        EXPECT_TRUE(std::regex_match(fields[1], quad)) << value;
      }
    }
  }
}

// Pick addresses of a picker page: the link targets that carry "WebGameJqId".
std::vector<std::string> pickLinks(const std::string& html) {
  // Collects capture group 1, the href target, of every href containing "WebGameJqId", in page
  // order; a quote ends the match.
  std::vector<std::string> links;
  const std::regex href("href=\"([^\"]*WebGameJqId[^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it) {
    links.push_back((*it)[1]);
  }
  return links;
}

// Reads the hot and full game-list pages the way the client does. Every link must be ASCII, decode
// to a pick address and parse into route key, name, area and zone. Route keys present in the route
// list go to pickedKeys and the rest to unlistedKeys. As sets, both count a key seen on both pages
// once.
TEST_F(ServiceTest, PickerLinksCarryRouteKeyNameAreaAndZone) {
  const auto routes = util::IniDocument::parse(
      get("/sysadmin/gameapi/routelistnodra28.php" + listQuery("demo", "demo123")).text);
  std::set<std::string> pickedKeys, unlistedKeys;
  std::set<std::string> names;
  for (const std::string page :
       {"/sysadmin/gameapi/hotnodra28.php", "/sysadmin/gameapi/gamelistnodra28.php"}) {
    const auto answer = get(page);
    ASSERT_EQ(answer.status, 200) << page;
    EXPECT_NE(answer.text.find("<meta charset=gbk>"), std::string::npos);
    const auto links = pickLinks(answer.text);
    ASSERT_FALSE(links.empty()) << page;
    for (const auto& link : links) {
      // Written percent-encoded in the page's charset: the href itself is ASCII.
      for (const char c : link) EXPECT_TRUE(c > ' ' && static_cast<unsigned char>(c) < 0x80) << link;
      // Read as the client reads a completed navigation.
      ASSERT_TRUE(catalogue::isPickAddress(catalogue::decodeNavigatedAddress(link, "GBK"))) << link;
      const auto pick = catalogue::parsePickAddress(link, "GBK");
      ASSERT_TRUE(pick.has_value()) << link;
      names.insert(pick->name);
      EXPECT_FALSE(pick->area.empty()) << link;
      EXPECT_FALSE(pick->zone.empty()) << link;
      (routes.hasSection(pick->routeid) ? pickedKeys : unlistedKeys).insert(pick->routeid);
    }
    // The pick target itself is a page, so the navigation completes.
    EXPECT_EQ(
        get(util::splitn(links[0], "#", 2)[0].substr(std::string("http://" + service.host()).size())).status,
        200);
  }
  EXPECT_TRUE(names.contains("英雄联盟"));
  // The game with a blank in its name arrives whole.
  EXPECT_TRUE(names.contains("Dota 2"));
  // One game is offered without a route list; every other section can be picked.
  EXPECT_EQ(unlistedKeys, (std::set<std::string>{"199"}));
  // Every route section except the all-games one must be reachable from some link.
  EXPECT_EQ(pickedKeys.size() + 1, routes.sectionNames().size());  // all but the all-games section
}

// Each page answers 200 and declares GBK. Converting its text back to the service code page must
// give the raw bytes exactly, so decoding lost nothing. An unknown page gives 404.
TEST_F(ServiceTest, WebPagesAreGbkHtml) {
  const std::string pages[] = {
      "/nodraclient28/top.htm", "/nodraclient28/maintop.htm", "/nodraclient28/news.htm",
      "/nodraclient28/app.htm", "/nodraclient/help.htm",      "/nodraclient/qa.htm",
      "/nodraclient/user.htm",  "/nodraclient/gg.htm",        "/nodraclient28/download.htm"};
  for (const auto& page : pages) {
    const auto answer = get(page);
    EXPECT_EQ(answer.status, 200) << page;
    EXPECT_NE(answer.text.find("<meta charset=gbk>"), std::string::npos) << page;
    EXPECT_EQ(answer.raw, util::toServiceCodePage(answer.text)) << page;
  }
  EXPECT_EQ(get("/nodraclient28/missing.htm").status, 404);
}

// The line-check form as the client fills it.
testing::Form lineCheckForm(const std::string& serverip, const std::string& user,
                            const std::string& password) {
  // The checkcode chains three steps: logintokens gives userkey and passkey, checkkeys derives two
  // keys from them, and makecheckcode combines those. Any other code is refused, as the badCode
  // case shows.
  const auto tokens = util::logintokens(user, password);
  const auto [checkkey1, checkkey2] = util::checkkeys(tokens.userkey, tokens.passkey);
  return {{"serverip", serverip},
          {"username", user},
          {"Upassword", password},
          {"checkcode", util::makecheckcode(checkkey1, checkkey2)}};
}

// The line check script, posted with the form built by lineCheckForm.
const std::string kLineCheck = "/sysadmin/useradmin/ipchecknodra28.php";

// Only mode "2" lines are checked here. The reply splits at kLineCredentialsMarker into the dial
// user, base64-encoded twice, and the dial password, read back by decodelinepass.
TEST_F(ServiceTest, LineCheckGivesPerLineUserAndPassword) {
  for (const auto& line : demoLines()) {
    if (line.credmode != "2") continue;
    const auto reply = post(kLineCheck, lineCheckForm(line.address, "demo", "demo123")).text;
    const auto fields = util::strings(reply).splitfive(std::string(kLineCredentialsMarker));
    ASSERT_FALSE(fields[1].empty()) << reply;
    EXPECT_EQ(catalogue::base64decode(catalogue::base64decode(fields[0])), line.dialUser);
    EXPECT_EQ(catalogue::decodelinepass(fields[1]), line.dialPassword);
  }
}

TEST_F(ServiceTest, LineCheckGivesPerLineUserWithTheAccountPassword) {
  const DemoLine* line = findLine("127.0.0.14");
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->credmode, "9");
  const auto reply = post(kLineCheck, lineCheckForm(line->address, "demo", "demo123")).text;
  // The client first looks for the other marker and must not find a password.
  EXPECT_TRUE(util::strings(reply).splitfive(std::string(kLineCredentialsMarker))[1].empty());
  const auto fields = util::strings(reply).splitfive(std::string(kLineUserMarker));
  EXPECT_EQ(catalogue::base64decode(catalogue::base64decode(fields[1])), line->dialUser);
}

TEST_F(ServiceTest, LineCheckTokenAndRefusals) {
  struct Case {
    testing::Form form;
    std::string expected;
  };
  auto badCode = lineCheckForm("127.0.0.23", "demo", "demo123");
  // Index 3 is the checkcode pair, the fourth entry lineCheckForm builds; replacing only its value
  // keeps every other field valid.
  badCode[3].second = "0123456789abcdef0123456789abcdef";
  const Case cases[] = {
      {lineCheckForm("127.0.0.23", "demo", "demo123"), std::string(kOwnAccountToken)},
      {lineCheckForm("127.0.0.99", "demo", "demo123"), "error"},  // not a catalogue line
      {lineCheckForm("127.0.0.13", "demo", "wrong"), "error"},
      {lineCheckForm("127.0.0.13", "expired", "expired123"), "error"},
      {badCode, "error"},
  };
  for (const auto& c : cases) EXPECT_EQ(post(kLineCheck, c.form).text, c.expected) << c.form[0].second;
}

}  // namespace
}  // namespace zavik::server
