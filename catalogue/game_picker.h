#pragma once
// The game choice of the main window: the game panel (gamenameinfo,
// gameareainfo, gameclassinfo, the addgame button, the hidden route-list
// selector routetype and the two tabs "游戏加速" / "综合应用"), the picker
// window TForm5 that fills it from the service's game pages, the
// all-other-games choice, and the save of the choice when the main window
// closes. The start-up restore belongs to the main window's set-up.
//
// Which traffic the line carries follows from this choice (see
// steering::gameonlymode): all of it on the "综合应用" tab or with route
// list 0 selected, else only the picked game's ranges.
#include <memory>
#include <string>

#include "session/context.h"
#include "session/subsystem.h"
#include "ui/forms.h"

namespace zavik::catalogue {

class GamePicker : public session::Subsystem {
 public:
  explicit GamePicker(Context& ctx);

  // The addgame button and the main window's tab change.
  void attach() override;
  void detach() override;
  // Saves the choice in the machine key, when the login succeeded: the
  // route list by its index ("routetype") and by its key ("routekey").
  void beforeExit() override;

  // A new picker window, modal; released once it has closed.
  void addgameClick();
  // The tab images follow the active tab.
  void sPageControl1Change();

  // Handlers of the picker window being shown (no-ops when none is).
  void FormShow();
  // A web view of the picker finished navigating to url.
  void wb1NavigateComplete2(const std::string& url, const std::string& pageCharset);
  // "其它所有游戏".
  void sBitBtn1Click();
  void sTabSheet1MouseMove();

  // The picker while it is shown (_frmunit5), else null.
  ui::GamePickerForm* pickerForm() { return frmunit5_; }

 private:
  bool pickerOpen() const { return frmunit5_ != nullptr && !frmunit5_->closed(); }
  void wirePicker(ui::GamePickerForm& form);
  // "选择游戏" becomes "更换游戏".
  void markGameChosen();
  // The closing message, then the picker closes.
  void finishPick();
  // A pick that cannot be taken: the message, and the picker stays open
  // with its pages loaded again.
  void refusePick(const std::string& message);
  void loadPages();

  Context& ctx_;
  ui::GamePickerForm* frmunit5_ = nullptr;
};

}  // namespace zavik::catalogue
