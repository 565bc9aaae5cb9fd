/*
 * Models the login window as a Window whose public members are its controls. Handlers are attached
 * to them elsewhere; the constructor only sets the initial look: the password field is masked and
 * three controls are hidden.
 */
#pragma once
// The login dialog's model (Tfrmlogin). Design texts are those shown before
// any language has been applied.
#include "ui/controls.h"
#include "ui/window.h"

namespace zavik::ui {

class LoginDialog : public Window {
 public:
  LoginDialog() : Window("Tfrmlogin", "Zavik网游加速器 v2.8") {
    edt_pass.setPassword(true);
    chkstatus.setVisible(false);
    sButton3.setVisible(false);
    sButton4.setVisible(false);
  }

  // The group box is modelled as a Label that carries only its caption.
  Label sGroupBox1{"sGroupBox1", "登陆"};
  Label sLabel1{"sLabel1", "用户名:"};
  Label sLabel2{"sLabel2", "密  码:"};
  Label sLabel3{"sLabel3", "语  言:"};
  Edit edt_user{"edt_user"};
  Edit edt_pass{"edt_pass"};
  CheckBox chkpass{"chkpass", "记住密码"};
  CheckBox chkstatus{"chkstatus", "断线重拨"};
  // The three language choices; a selection refers to them by index in this order.
  ComboBox lang{"lang", {"简体中文", "English", "繁体中文"}};
  Button sButton1{"sButton1", "注册用户"};
  Button sButton2{"sButton2", "充值续费"};
  Button sButton3{"sButton3", "官方网站"};
  Button sButton4{"sButton4", "客服QQ"};
  Button btn_login{"btn_login", "登  陆"};
  Button btn_exit{"btn_exit", "关  闭"};
  Label Label3{"Label3"};
  WebView wb1{"wb1"};
};

}  // namespace zavik::ui
