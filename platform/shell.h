#pragma once
// Shell port: hand an address to the default browser.
#include <string>

namespace zavik::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the address with the desktop's default handler (normal window state).
  // False when nothing could be started.
  virtual bool openUrl(const std::string& url) = 0;
};

}  // namespace zavik::platform
