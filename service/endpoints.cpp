#include "service/endpoints.h"

#include "util/codepage.h"
#include "util/percent_encoding.h"

namespace zavik::service {

std::string langScript(std::string_view scriptPath, int langmode) {
  std::string p(scriptPath);
  const char* suffix = langmode == 2 ? "_en" : langmode == 3 ? "_tw" : "";
  if (auto dot = p.rfind(".php"); dot != std::string::npos) p.insert(dot, suffix);
  return p;
}

std::string makeUrl(std::string_view host, std::string_view path) {
  return "http://" + std::string(host) + std::string(path);
}

std::string listQuery(std::string_view viewstr, std::string_view user) {
  // The doubled "&&" is what the service expects. The user name is
  // percent-encoded as the service reads it (its code page), so "#", "&",
  // "+" and "%" in a name reach the service as typed.
  return "?viewstr=" + std::string(viewstr) + "&&viewuser=" + util::percentEncode(util::toServiceCodePage(user));
}

}  // namespace zavik::service
