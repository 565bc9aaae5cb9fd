#pragma once
// The shell port on the desktop: addresses open in the default browser;
// program files are those beside the executable.
#include "platform/shell.h"

namespace zavik::gui {

class QtShell final : public platform::Shell {
 public:
  bool openUrl(const std::string& url) override;
  bool deleteProgramFile(const std::string& name) override;
};

}  // namespace zavik::gui
