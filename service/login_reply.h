#pragma once
// What the service's reply to the login POST means. The script answers a
// refusal with one word and an accepted login with the account text; the
// word is matched on the trimmed reply without regard to case, since servers
// add line ends and blanks. A reply that carries no answer (see
// isPageInsteadOfReply) is a failed exchange, never an account text.
#include <string_view>

namespace zavik::service {

enum class LoginReply {
  accepted,          // the body is the account text
  wrongCredentials,  // "error"
  expired,           // "expire"
  usedUp,            // "useup": the free test time is over
  noAnswer,          // empty or an HTML page: as if the POST had failed
};

LoginReply classifyLoginReply(std::string_view body);

}  // namespace zavik::service
