#pragma once
// The account dialogs: register (TForm2), top up with a prepaid card
// (TForm3) and change the password (TForm4). Each is a fresh window every
// time it opens, from the login dialog (register, top up) or from the main
// window's account menu (all three); it checks its fields in a fixed order,
// posts one form without failover and reports the reply in a message box.
#include <string>

#include "service/account_client.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "ui/forms.h"

namespace zavik::service {

// Each sets the dialog's texts for the current language and wires its
// buttons; the dialog and the client must outlive the modal run.
void prepareRegisterForm(Context& ctx, AccountClient& client, ui::RegisterForm& form);
void prepareTopUpForm(Context& ctx, AccountClient& client, ui::TopUpForm& form);
void preparePasswordForm(Context& ctx, AccountClient& client, ui::PasswordForm& form);

// The submit buttons' procedures.
void registerSubmit(Context& ctx, AccountClient& client, ui::RegisterForm& form);
void topUpSubmit(Context& ctx, AccountClient& client, ui::TopUpForm& form);
void passwordSubmit(Context& ctx, AccountClient& client, ui::PasswordForm& form);

class AccountDialogs : public session::Subsystem {
 public:
  // The hosts must outlive this object.
  AccountDialogs(Context& ctx, const ServiceHosts& hosts) : ctx_(ctx), client_(ctx, hosts) {}

  // The account menu: N11 register, N3 top up, N4 change password.
  void attach() override;
  void detach() override;
  // The login dialog's sButton1 (register) and sButton2 (top up).
  void loginDialogCreated(ui::LoginDialog& dialog) override;

  // Each shows a fresh dialog modally and destroys it when it closes.
  void showRegister();
  void showTopUp();
  void showPassword();

 private:
  Context& ctx_;
  AccountClient client_;
};

}  // namespace zavik::service
