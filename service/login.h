#pragma once
// The login dialog's behaviour: its creation (stored choices, language),
// the language box, the account buttons, and the login procedure that
// finds the service, handles an announced update, posts the credentials and,
// on success, fills the session with the account, addresses and documents.
#include <memory>
#include <vector>

#include "service/account_client.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/login_dialog.h"

namespace zavik::service {

class Login {
 public:
  Login(Context& ctx, const ServiceHosts& hosts, ui::LoginDialog& dialog);

  // Wires a dialog and runs its creation; the returned object must outlive
  // the dialog's handlers.
  static std::unique_ptr<Login> attach(Context& ctx, const ServiceHosts& hosts, ui::LoginDialog& dialog);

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

// The status line's note that the login could not fetch the line list.
std::string lineListUnavailableText(const Context& ctx);

// The login behaviour of every login dialog the program creates. Each
// dialog's behaviour stays with this subsystem until it goes.
class LoginDialogs : public session::Subsystem {
 public:
  // The hosts must outlive this object.
  LoginDialogs(Context& ctx, const ServiceHosts& hosts) : ctx_(ctx), hosts_(hosts) {}
  void loginDialogCreated(ui::LoginDialog& dialog) override;

 private:
  Context& ctx_;
  const ServiceHosts& hosts_;
  std::vector<std::unique_ptr<Login>> logins_;
};

}  // namespace zavik::service
