#pragma once
// The login dialog (Tfrmlogin): banner, user name, password, language,
// "remember password", the account buttons and the status line Label3.
#include "gui/qt/modal_view.h"
#include "ui/login_dialog.h"

namespace zavik::gui {

class WebPanel;

class LoginView : public ModalView {
 public:
  LoginView(ui::LoginDialog& dialog, const ViewContext& context, QWidget* parent = nullptr);
  WebPanel* banner() const { return banner_; }

 private:
  WebPanel* banner_ = nullptr;
};

}  // namespace zavik::gui
