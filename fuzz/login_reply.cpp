// The login reply: the class depends only on the trimmed reply, without
// regard to ASCII case, and matches the reply's own description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "service/login_reply.h"
#include "util/text.h"

namespace {

using zavik::service::classifyLoginReply;
using zavik::service::LoginReply;

// classifyLoginReply is compared with a reference that trims and lowercases the reply and then
// matches whole words, and it must also ignore added blanks, line ends and letter case.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = zavik::util::asciiLower(c);
  return out;
}

// For example, " ERROR\r\n" becomes "error" and yields wrongCredentials; a body starting with '<'
// is noAnswer; any other non-empty word counts as accepted.
LoginReply reference(std::string_view body) {
  const std::string word = lowered(zavik::util::trim(body));
  if (word.empty() || word.front() == '<') return LoginReply::noAnswer;
  if (word == "error") return LoginReply::wrongCredentials;
  if (word == "expire") return LoginReply::expired;
  if (word == "useup") return LoginReply::usedUp;
  return LoginReply::accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const LoginReply kind = classifyLoginReply(body);
  FUZZ_CHECK(kind == reference(body));
  FUZZ_CHECK(classifyLoginReply(" \r\n" + std::string(body) + "\t\n") == kind);
  FUZZ_CHECK(classifyLoginReply(lowered(body)) == kind);
  return 0;
}
