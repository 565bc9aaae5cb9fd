#pragma once
// The shell port on the desktop: addresses open in the default browser.
#include "platform/shell.h"

namespace zavik::gui {

class QtShell final : public platform::Shell {
 public:
  bool openUrl(const std::string& url) override;
};

}  // namespace zavik::gui
