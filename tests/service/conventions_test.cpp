/*
 * Pins the string conventions of the service layer: how parseCheckReply splits a check reply into
 * CheckReply fields, how langScript, makeUrl and listQuery build request paths and queries, and
 * how ServiceHosts::fromEnvironment applies overrides read through a lookup function. Each test
 * works only on plain values, so the expected strings are the contract that callers and the server
 * depend on.
 */
#include <gtest/gtest.h>

#include <map>

#include "service/account_client.h"
#include "service/endpoints.h"
#include "service/hosts.h"

namespace zavik::service {
namespace {

// Fields come from the "|"-separated pieces in order: the first splits at "-" into userpeerip and
// bypassip, the second into latestversion, updatemode and gamerouteswitch, then host, the
// parenthesised update URL and changeipswitch. In the third case only five pieces are left once
// the empty one is dropped, so changeipswitch stays empty. An empty body yields a default
// CheckReply.
TEST(CheckReply, FieldsAsTheServerCheckReadsThem) {
  struct Case {
    std::string body;
    CheckReply expected;
  } cases[] = {
      {"1.2.3.4-5.6.7.8|2.9-3-2|svc.example:8080|(http://dl/z.exe)|2",
       {"1.2.3.4", "5.6.7.8", "2.9", "3", "2", "svc.example:8080", "http://dl/z.exe", "2"}},
      // No "-" in F1: no bypass address.
      {"1.2.3.4|2.8-1-1|svc|()|1", {"1.2.3.4", "", "2.8", "1", "1", "svc", "", "1"}},
      // An empty field between two "|" is dropped: the later fields move forward.
      {"1.2.3.4-5.6.7.8||2.8-1-2|svc|(u)", {"1.2.3.4", "5.6.7.8", "2.8", "1", "2", "svc", "u", ""}},
      // The address is the first non-empty piece before "(", cut at ")": text
      // before the parenthesis wins over what is inside it.
      {"a-b|v-m-s|h|x(addr)y|2", {"a", "b", "v", "m", "s", "h", "x", "2"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    CheckReply r = parseCheckReply(c.body);
    EXPECT_EQ(r.userpeerip, c.expected.userpeerip);
    EXPECT_EQ(r.bypassip, c.expected.bypassip);
    EXPECT_EQ(r.latestversion, c.expected.latestversion);
    EXPECT_EQ(r.updatemode, c.expected.updatemode);
    EXPECT_EQ(r.gamerouteswitch, c.expected.gamerouteswitch);
    EXPECT_EQ(r.host, c.expected.host);
    EXPECT_EQ(r.updateurl, c.expected.updateurl);
    EXPECT_EQ(r.changeipswitch, c.expected.changeipswitch);
  }
}

// Languages 0 and 1 both map to the plain script name, while 2 and 3 insert _en and _tw before
// .php. listQuery joins its two parameters with a doubled ampersand, exactly as asserted.
TEST(Endpoints, LanguageVariantsAndListQuery) {
  EXPECT_EQ(langScript(path::usercheck, 0), "/sysadmin/useradmin/userchecknodra28.php");
  EXPECT_EQ(langScript(path::usercheck, 1), "/sysadmin/useradmin/userchecknodra28.php");
  EXPECT_EQ(langScript(path::usercheck, 2), "/sysadmin/useradmin/userchecknodra28_en.php");
  EXPECT_EQ(langScript(path::routelist, 3), "/sysadmin/gameapi/routelistnodra28_tw.php");
  EXPECT_EQ(makeUrl("h:1", path::help), "http://h:1/nodraclient/help.htm");
  EXPECT_EQ(listQuery("abcd1234", "demo"), "?viewstr=abcd1234&&viewuser=demo");
}

TEST(Hosts, EnvironmentOverridesKeepOrAddThePort) {
  std::map<std::string, std::string> env{{"ZAVIK_CHECK_SERVER", "127.0.0.1:4000"},
                                         {"ZAVIK_FALLBACK_SERVER", "fb.example"}};
  // Stands in for getenv: an unset name gives nullptr, and the banner check below shows that such
  // a name leaves its default in place.
  auto get = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  ServiceHosts h = ServiceHosts::fromEnvironment(get);
  EXPECT_EQ(h.checkserver, "127.0.0.1:4000");
  // fb.example has no port, so the default port 7000 is appended, while the check server value
  // already carries one and is kept as given.
  EXPECT_EQ(h.fallbackserver, "fb.example:7000");
  EXPECT_EQ(h.bannerserver, ServiceHosts{}.bannerserver);  // untouched default
  EXPECT_EQ(h.bannerserver.substr(h.bannerserver.size() - 5), ":8000");
}

}  // namespace
}  // namespace zavik::service
