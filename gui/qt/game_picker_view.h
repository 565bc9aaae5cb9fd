#pragma once
// The game picker (TForm5): three tabs, the service's hot-games and
// game-list pages in the first two, the all-other-games text and button in
// the third. Stays on top and opens centred on the screen.
#include "gui/qt/modal_view.h"
#include "ui/forms.h"

namespace zavik::gui {

class WebPanel;

class GamePickerView : public ModalView {
 public:
  GamePickerView(ui::GamePickerForm& form, const ViewContext& context, QWidget* parent = nullptr);

  WebPanel* hotGames() const { return hot_; }
  WebPanel* gameList() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  ui::GamePickerForm& form_;
  QWidget* hotPage_ = nullptr;
  WebPanel* hot_ = nullptr;
  WebPanel* list_ = nullptr;
};

}  // namespace zavik::gui
