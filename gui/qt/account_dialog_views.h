#pragma once
// The account dialogs: register (TForm2), top up (TForm3) and change the
// password (TForm4). Each is a column of labelled edits above its buttons;
// the behaviour checks and posts, the views draw and forward.
#include "gui/qt/modal_view.h"
#include "ui/forms.h"

namespace zavik::gui {

class RegisterView : public ModalView {
 public:
  RegisterView(ui::RegisterForm& form, const ViewContext& context, QWidget* parent = nullptr);
};

class TopUpView : public ModalView {
 public:
  TopUpView(ui::TopUpForm& form, const ViewContext& context, QWidget* parent = nullptr);
};

class PasswordView : public ModalView {
 public:
  PasswordView(ui::PasswordForm& form, const ViewContext& context, QWidget* parent = nullptr);
};

}  // namespace zavik::gui
