#include "service/endpoints.h"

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
  // The doubled "&&" is what the service expects.
  return "?viewstr=" + std::string(viewstr) + "&&viewuser=" + std::string(user);
}

}  // namespace zavik::service
