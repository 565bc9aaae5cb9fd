// How the login reply and any script reply are read: refusal words trimmed
// and without regard to case, pages in place of a reply as no answer.
#include "service/login_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "service/account_client.h"

namespace zavik::service {
namespace {

TEST(LoginReply, RefusalWordsTrimmedAnyCaseAndPagesAreNoAnswer) {
  const struct {
    std::string body;
    LoginReply expected;
  } cases[] = {
      {"error", LoginReply::wrongCredentials},
      {"error\r\n", LoginReply::wrongCredentials},
      {" error", LoginReply::wrongCredentials},
      {"ERROR", LoginReply::wrongCredentials},
      {"\t Error \n", LoginReply::wrongCredentials},
      {"expire\n", LoginReply::expired},
      {"EXPIRE", LoginReply::expired},
      {"\r\nuseup\r\n", LoginReply::usedUp},
      {"UseUp", LoginReply::usedUp},
      // Nothing to read: a failed exchange.
      {"", LoginReply::noAnswer},
      {" \r\n\t", LoginReply::noAnswer},
      {"<html><body>500 Internal Server Error</body></html>", LoginReply::noAnswer},
      {"\r\n  <!DOCTYPE html><html><title>error</title></html>", LoginReply::noAnswer},
      {"<HTML>", LoginReply::noAnswer},
      {"<", LoginReply::noAnswer},
      // Everything else is the account text, words that only contain a refusal included.
      {"到期时间:2027-12-31", LoginReply::accepted},
      {"Expire date:2027-12-31\r\n", LoginReply::accepted},
      {"errors", LoginReply::accepted},
      {"error error", LoginReply::accepted},
      {"use up", LoginReply::accepted},
      {"expired", LoginReply::accepted},
      {"剩余天数:1 <b>", LoginReply::accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("reply \"" + c.body + "\"");
    EXPECT_EQ(classifyLoginReply(c.body), c.expected);
    EXPECT_EQ(isPageInsteadOfReply(c.body), c.expected == LoginReply::noAnswer);
  }
}

}  // namespace
}  // namespace zavik::service
