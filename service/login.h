#pragma once
// The login dialog's behaviour: its creation (stored choices, language),
// the language box, the account buttons, and the login procedure that
// finds the service, handles an announced update, posts the credentials and,
// on success, fills the session with the account, addresses and documents.
#include <memory>

#include "service/account_client.h"
#include "session/context.h"
#include "ui/login_dialog.h"

namespace zavik::service {

class Login {
 public:
  Login(Context& ctx, const ServiceHosts& hosts, ui::LoginDialog& dialog);

  // Wires a dialog: the returned object lives as long as the dialog's handlers.
  static std::shared_ptr<Login> attach(Context& ctx, const ServiceHosts& hosts, ui::LoginDialog& dialog);

  void FormCreate();
  void btn_loginClick();
  void langChange();
  void langDblClick();

 private:
  void fail(const std::string& text, bool showInLabel);
  void saveChoices();
  void loadDocuments();

  Context& ctx_;
  AccountClient client_;
  ui::LoginDialog& d_;
};

}  // namespace zavik::service
