#pragma once
// A window model: caption, shown state and the close request that ends a
// modal run. Concrete windows add their controls as members named after the
// designer names.
#include <functional>
#include <string>

#include "ui/control.h"

namespace zavik::ui {

class Window : public Control {
 public:
  explicit Window(std::string name, std::string caption = {})
      : Control(std::move(name)), caption_(std::move(caption)) {
    setVisible(false);
  }
  const std::string& caption() const { return caption_; }
  void setCaption(std::string c) { set(caption_, std::move(c)); }

  // Screen position of the window's top-left corner, in pixels. The frontend
  // keeps it current when the user moves the window.
  int left() const { return left_; }
  int top() const { return top_; }
  void setPosition(int l, int t) {
    if (l == left_ && t == top_) return;
    left_ = l;
    top_ = t;
    changed();
  }

  // Minimised to the task bar (the system's minimise command); the frontend
  // shows it and clears it when the user restores the window.
  bool minimised() const { return minimised_; }
  void setMinimised(bool m) { set(minimised_, m); }

  // Requests the window to close. A modal run returns after the current
  // handler; the frontend hides the window.
  void close() {
    closed_ = true;
    setVisible(false);
    if (onClose) onClose();
  }
  bool closed() const { return closed_; }
  // Called by the UI host when a modal run starts.
  void resetClosed() { closed_ = false; }

  std::function<void()> onClose;

 private:
  std::string caption_;
  int left_ = 0;
  int top_ = 0;
  bool closed_ = false;
  bool minimised_ = false;
};

}  // namespace zavik::ui
