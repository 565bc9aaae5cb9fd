#pragma once
// The advanced settings TForm7: the hotkey and automatic-change groups on
// the left, redial and other choices on the right, the DNS presets below,
// OK and Cancel at the bottom. Fixed size: it takes the size its visible
// groups need.
#include "gui/qt/modal_view.h"
#include "ui/forms.h"

namespace zavik::gui {

class SettingsView : public ModalView {
 public:
  SettingsView(ui::SettingsForm& form, const ViewContext& context, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace zavik::gui
