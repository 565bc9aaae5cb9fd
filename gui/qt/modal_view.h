#pragma once
// Base of the views that run modally: the dialog shows the window model's
// caption, its close box (and Escape) is the model's close, and the run ends
// once the model has closed.
#include <QDialog>
#include <initializer_list>

#include "gui/qt/binder.h"
#include "gui/qt/view_context.h"
#include "ui/window.h"

class QHBoxLayout;

namespace zavik::gui {

// A dialog's buttons in a row at the bottom right; the first is the default one.
QHBoxLayout* buttonRow(QWidget* parent, Binder& binder, std::initializer_list<ui::Button*> buttons);

class ModalView : public QDialog {
 public:
  ModalView(ui::Window& window, const ViewContext& context, QWidget* parent = nullptr);

 protected:
  void reject() override;
  void moveEvent(QMoveEvent* event) override;
  // For windows that open centred on the screen rather than on their parent
  // (call from showEvent).
  void centreOnScreen();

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
