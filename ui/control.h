#pragma once
// Base of the form models: a control is data (name, visibility, enabled state)
// plus a change hook that a frontend uses to redraw it. Behaviour reads and
// writes controls through setters; tests assert on the getters.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace zavik::ui {

// Colours are Windows colour values (0x00BBGGRR).
using Color = std::uint32_t;
inline constexpr Color clBlack = 0x000000;
inline constexpr Color clRed = 0x0000FF;
inline constexpr Color clWindowText = 0xFF000008;  // the system's window-text colour

class Control {
 public:
  explicit Control(std::string name) : name_(std::move(name)) {}
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  const std::string& name() const { return name_; }

  bool visible() const { return visible_; }
  void setVisible(bool v) { set(visible_, v); }
  bool enabled() const { return enabled_; }
  virtual void setEnabled(bool e) { set(enabled_, e); }
  // The tool tip shown while the mouse rests on the control ("" none).
  const std::string& hint() const { return hint_; }
  void setHint(std::string h) { set(hint_, std::move(h)); }

  // The frontend's redraw hook; called after every change of the model.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 protected:
  template <class T, class U>
  void set(T& field, U&& value) {
    if (field == value) return;
    field = std::forward<U>(value);
    changed();
  }
  void changed() {
    if (observer_) observer_();
  }

 private:
  std::string name_;
  std::string hint_;
  bool visible_ = true;
  bool enabled_ = true;
  std::function<void()> observer_;
};

}  // namespace zavik::ui
