#pragma once
// The single-test window (TForm1): a list of echo lines and the retry
// button. It is not modal: it shows and hides with its model and sits where
// the model places it.
#include <QWidget>

#include "gui/qt/binder.h"
#include "gui/qt/view_context.h"
#include "ui/forms.h"

class QListWidget;

namespace zavik::gui {

class SpeedTestView : public QWidget {
 public:
  SpeedTestView(ui::SpeedTestForm& form, const ViewContext& context, QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  ui::SpeedTestForm& form_;
  Binder binder_;
  QListWidget* list_;
};

}  // namespace zavik::gui
