/*
 * Classifies the login POST body. An empty body or a page counts as no answer, the three refusal
 * words are matched trimmed and without regard to case, and any other text is accepted.
 */
#include "service/login_reply.h"

#include "service/account_client.h"
#include "util/text.h"

namespace zavik::service {

LoginReply classifyLoginReply(std::string_view body) {
  if (isPageInsteadOfReply(body)) return LoginReply::noAnswer;
  const std::string_view word = util::trim(body);
  if (util::equalsNoCase(word, "error")) return LoginReply::wrongCredentials;
  if (util::equalsNoCase(word, "expire")) return LoginReply::expired;
  if (util::equalsNoCase(word, "useup")) return LoginReply::usedUp;
  return LoginReply::accepted;
}

}  // namespace zavik::service
