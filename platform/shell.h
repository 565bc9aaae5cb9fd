#pragma once
// Shell port: hand an address to the default browser; remove a file the
// program's own folder may hold.
#include <string>

namespace zavik::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the address with the desktop's default handler (normal window state).
  // False when nothing could be started.
  virtual bool openUrl(const std::string& url) = 0;
  // Deletes the named file from the folder the program runs from (a plain
  // file name, no folders). False when it was not there or could not go.
  virtual bool deleteProgramFile(const std::string& name) = 0;
};

}  // namespace zavik::platform
