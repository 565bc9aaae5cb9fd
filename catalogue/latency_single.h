#pragma once
// The single latency test: seven echoes to the current line, one after the
// other on the GUI thread, each answer listed in the speed-test window
// (TForm1) as it comes. Between echoes pending window messages are
// processed, so the window stays responsive.
#include <functional>

#include "platform/icmp_echo.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/forms.h"

namespace zavik::catalogue {

class LatencySingle : public session::Subsystem {
 public:
  // Echo parameters of the single test. The time to live is the system
  // default of the platform the client was made for.
  static constexpr int kPayloadBytes = 32;
  static constexpr int kTtl = 128;
  static constexpr int kTimeoutMs = 1000;
  static constexpr int kEchoes = 7;
  // Where the window opens relative to the main window's top-left corner.
  static constexpr int kOffsetLeft = 300;
  static constexpr int kOffsetTop = 20;

  // ctx and form must outlive this object.
  LatencySingle(Context& ctx, ui::SpeedTestForm& form);

  // Connects cesu, N17 and the window's Button1.
  void attach() override;
  void detach() override;

  void cesuClick();
  void N17Click() { cesuClick(); }
  // The window's button: clears the list and tests the current line again.
  void Button1Click();
  // One list line for an echo that was answered or went unanswered.
  void ICMPReply(const platform::EchoResult& reply);
  // Captions in the interface language.
  void FormShow();

  bool running() const { return running_; }

 private:
  Context& ctx_;
  ui::SpeedTestForm& form_;
  bool running_ = false;
};

}  // namespace zavik::catalogue
