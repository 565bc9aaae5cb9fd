#pragma once
// What every view needs: where bound widgets are registered for focus
// requests, and whether web panels use the web engine.
#include "gui/qt/binder.h"

namespace zavik::gui {

struct ViewContext {
  WidgetRegistry& widgets;
  bool webEngine = true;
};

}  // namespace zavik::gui
