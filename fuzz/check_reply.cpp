// The server check's reply ("peer-bypass|version-mode-switch|host|(url)|
// switch"): every field it hands on is a piece of the reply without its
// separators, and the reply-or-page decision matches its description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "service/account_client.h"
#include "util/text.h"

namespace {

bool within(const std::string& piece, std::string_view body) { return body.find(piece) != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const zavik::service::CheckReply r = zavik::service::parseCheckReply(body);

  for (const std::string* field : {&r.userpeerip, &r.bypassip, &r.latestversion, &r.updatemode,
                                   &r.gamerouteswitch, &r.host, &r.updateurl, &r.changeipswitch}) {
    FUZZ_CHECK(within(*field, body));
    FUZZ_CHECK(field->find('|') == std::string::npos);
  }
  for (const std::string* field : {&r.userpeerip, &r.bypassip, &r.latestversion, &r.updatemode, &r.gamerouteswitch})
    FUZZ_CHECK(field->find('-') == std::string::npos);
  FUZZ_CHECK(r.updateurl.find('(') == std::string::npos && r.updateurl.find(')') == std::string::npos);
  FUZZ_CHECK(zavik::service::parseCheckReply(body).host == r.host);

  const std::string_view trimmed = zavik::util::trim(body);
  FUZZ_CHECK(zavik::service::isPageInsteadOfReply(body) == (trimmed.empty() || trimmed.front() == '<'));
  return 0;
}
