#pragma once
// A list of text lines (a list box): lines are added at the end and can be
// cleared; the frontend shows them in order.
#include <string>
#include <utility>
#include <vector>

#include "ui/control.h"

namespace zavik::ui {

class ListBox : public Control {
 public:
  explicit ListBox(std::string name) : Control(std::move(name)) {}
  const std::vector<std::string>& items() const { return items_; }
  int count() const { return static_cast<int>(items_.size()); }
  void addItem(std::string item) {
    items_.push_back(std::move(item));
    changed();
  }
  void clear() {
    if (items_.empty()) return;
    items_.clear();
    changed();
  }

 private:
  std::vector<std::string> items_;
};

}  // namespace zavik::ui
