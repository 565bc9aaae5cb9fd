#pragma once
// Base of the views that run modally: the dialog shows the window model's
// caption, its close box (and Escape) is the model's close, and the run ends
// once the model has closed.
#include <QDialog>

#include "gui/qt/binder.h"
#include "gui/qt/view_context.h"
#include "ui/window.h"

namespace zavik::gui {

class ModalView : public QDialog {
 public:
  ModalView(ui::Window& window, const ViewContext& context, QWidget* parent = nullptr);

 protected:
  void reject() override;
  void moveEvent(QMoveEvent* event) override;

  ui::Window& window_;
  ViewContext context_;
  Binder binder_;
};

// The view of a window that has none of its own yet: its caption and close box.
class PlainModalView : public ModalView {
 public:
  PlainModalView(ui::Window& window, const ViewContext& context, QWidget* parent = nullptr);
};

}  // namespace zavik::gui
