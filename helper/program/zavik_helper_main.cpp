// zavik-helper: the privileged service of the Zavik client (docs/HELPER.md).
#include <cstdio>
#include <string>

#include "helper/helper_program.h"
#include "helper/stderr_log.h"

int main(int argc, char** argv) {
  zavik::helper::StderrLog log;
  std::string why;
  auto options = zavik::helper::parseHelperOptions(argc, argv, why);
  if (!options) {
    std::fprintf(stderr, "zavik-helper: %s\n", why.c_str());
    return 2;
  }
  return zavik::helper::runHelper(std::move(*options), log);
}
