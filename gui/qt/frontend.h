#pragma once
// The Qt frontend of one client: the views of its windows bound to the
// models, the modal views made on demand for the UI host, the tray wiring
// and the tool-tip timing. It holds no behaviour: the client's handlers do
// everything; this draws the models and forwards the user's input.
#include <memory>

#include "app/client.h"
#include "gui/qt/qt_ui_host.h"
#include "gui/qt/view_context.h"

namespace zavik::gui {

class MainWindowView;
class SpeedTestView;

class Frontend {
 public:
  // host must be the UI host of the client's platform.
  Frontend(app::Client& client, QtUiHost& host, bool webEngine = true);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // The program entry up to the message loop (the modal login included).
  // True when the main window is up and the Qt loop should run; false when
  // the program ends here with client.app().exitCode().
  bool start();

  app::Client& client() { return client_; }
  MainWindowView& mainView() { return *main_; }
  // The single-test window, once the program start created its model.
  SpeedTestView* speedTestView() { return speedTest_.get(); }
  const ViewContext& context() const { return context_; }

 private:
  app::Client& client_;
  QtUiHost& host_;
  ViewContext context_;
  std::unique_ptr<MainWindowView> main_;
  std::unique_ptr<SpeedTestView> speedTest_;
};

}  // namespace zavik::gui
