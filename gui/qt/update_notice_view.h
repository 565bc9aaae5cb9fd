#pragma once
// The update notice (TForm6): the announcement and "download now" / "later".
#include "gui/qt/modal_view.h"
#include "ui/forms.h"

namespace zavik::gui {

class UpdateNoticeView : public ModalView {
 public:
  UpdateNoticeView(ui::UpdateNoticeForm& form, const ViewContext& context, QWidget* parent = nullptr);
};

}  // namespace zavik::gui
