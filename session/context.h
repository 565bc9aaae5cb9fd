#pragma once
// What every handler of the client reaches: the platform ports, the
// user-interface host, the session state, the main window's model and the
// application title.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "i18n/language.h"
#include "platform/platform.h"
#include "session/session_state.h"
#include "util/text.h"
#include "ui/main_window.h"
#include "ui/ui_host.h"

namespace zavik {

struct Context {
  platform::Platform& platform;
  ui::UiHost& ui;
  session::SessionState& session;
  ui::MainWindow& main;
  std::string applicationTitle{i18n::kTitleZh};

  // A text in the current language (see i18n::tr).
  std::string tr(std::string_view zh, std::string_view en) const { return i18n::tr(session.langmode, zh, en); }

  // Opens an address the client was sent (by the account service) in the
  // default browser: only http and https addresses; anything else (file:,
  // javascript:, a program's own scheme) is refused and logged. False when
  // refused or when the browser could not be started.
  bool openAddress(const std::string& url) {
    if (!util::isWebAddress(url)) {
      platform.log.warning("shell", "refused to open an address that is not http or https: " +
                                        platform::loggableUrl(url));
      return false;
    }
    return platform.shell.openUrl(url);
  }

  // Runs one step whose failure the caller goes on past: an exception ends
  // the step and is logged under the subsystem's tag. True when it ran through.
  bool guarded(std::string_view tag, std::string_view what, const std::function<void()>& step) {
    try {
      step();
      return true;
    } catch (const std::exception& e) {
      platform.log.warning(tag, std::string(what) + " failed: " + e.what());
    } catch (...) {
      platform.log.warning(tag, std::string(what) + " failed");
    }
    return false;
  }

  // The application's message box: the application title as caption.
  ui::MsgAnswer message(const std::string& text, ui::MsgIcon icon = ui::MsgIcon::Information,
                        ui::MsgButtons buttons = ui::MsgButtons::Ok) {
    return ui.messageBox(text, applicationTitle, icon, buttons);
  }
};

}  // namespace zavik
