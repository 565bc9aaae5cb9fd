#include "service/account_dialogs.h"

#include <string_view>

#include "service/endpoints.h"
#include "service/machine_fields.h"
#include "ui/login_dialog.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zavik::service {
namespace {

constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kCardIdLength = 18;
constexpr std::size_t kCardPasswordLength = 12;

// A text in Simplified Chinese and English; Traditional Chinese is derived.
struct Text {
  std::string_view zh, en;
};

// The dialogs' message box (application title, exclamation icon, OK), then
// the focus to the field named, if any.
void say(Context& ctx, Text text, ui::Control* focus = nullptr) {
  ctx.message(ctx.tr(text.zh, text.en), ui::MsgIcon::Warning);
  if (focus) ctx.ui.setFocus(*focus);
}

std::string trimmed(const ui::Edit& edit) { return std::string(util::trim(edit.text())); }
std::size_t trimmedLength(const ui::Edit& edit) { return util::characterCount(util::trim(edit.text())); }

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The user name rule shared by the three dialogs.
bool userNameAccepted(Context& ctx, ui::Edit& UserID) {
  const std::string_view name = util::trim(UserID.text());
  if (name.empty()) {
    say(ctx, {"用户名不能为空", "The user name cannot be empty"}, &UserID);
    return false;
  }
  for (char c : name)
    if (!isAsciiLetterOrDigit(c)) {
      say(ctx, {"用户名只能为字母和数字或两者的组合",
                "User name can only be letters and numbers or a combination of the two"},
          &UserID);
      return false;
    }
  return true;
}

// The reply's answer. The script answers one token, compared with its case;
// blanks and line ends a server adds around it are not part of it. An empty
// reply (a failed exchange) matches no token.
std::string_view answerOf(const std::string& body) { return util::trim(body); }

// Sends the form, lets pending window messages run once, and gives the
// answer. The submit button is disabled meanwhile: a click the user made
// while the request blocked arrives with those messages and must not send
// a second registration or top-up.
std::string post(Context& ctx, AccountClient& client, ui::Button& submit, const std::string& storedUrl,
                 std::string_view path, const std::vector<platform::FormField>& fields) {
  struct Reenable {
    ui::Button& button;
    ~Reenable() { button.setEnabled(true); }
  } reenable{submit};
  submit.setEnabled(false);
  std::string body = client.postAccountForm(storedUrl, path, fields);
  ctx.platform.loop.processMessages();
  return std::string(answerOf(body));
}

void caption(Context& ctx, ui::Label& label, Text text) { label.setCaption(ctx.tr(text.zh, text.en)); }
void caption(Context& ctx, ui::Button& button, Text text) { button.setCaption(ctx.tr(text.zh, text.en)); }

}  // namespace

void registerSubmit(Context& ctx, AccountClient& client, ui::RegisterForm& f) {
  // Not while a link is up, before any other check.
  if (ctx.session.connected) return say(ctx, {"请您断开连接后进行操作", "Please disconnect before you operate"});
  if (!userNameAccepted(ctx, f.UserID)) return;
  // The length counts the trimmed text (a password of six is never empty).
  if (trimmedLength(f.Upassword) < kMinPassword) return say(ctx, {"密码至少6位", "Need at least 6"}, &f.Upassword);
  if (trimmedLength(f.Upassword2) == 0)
    return say(ctx, {"确认密码不能为空", "Confirm Password can not be empty"}, &f.Upassword2);
  // Compared as typed: a trailing blank makes them differ.
  if (f.Upassword.text() != f.Upassword2.text())
    return say(ctx, {"输入的二次密码不一致", "The two input password do not match"}, &f.Upassword);
  // At least one contact field.
  bool contact = false;
  for (const ui::Edit* e : {&f.User_True, &f.User_Mobile, &f.Email_Address, &f.User_QQ, &f.User_Address})
    contact = contact || trimmedLength(*e) > 0;
  if (!contact)
    return say(ctx, {"联系信息至少要填写一项", "The above 4 at least need to fill in 1"}, &f.Upassword);
  // The eight fields trimmed, then the machine's identity.
  std::vector<platform::FormField> fields;
  for (const ui::Edit* e : {&f.UserID, &f.Upassword, &f.Upassword2, &f.User_True, &f.User_Mobile, &f.Email_Address,
                            &f.User_QQ, &f.User_Address})
    fields.push_back({e->name(), trimmed(*e)});
  for (platform::FormField& m : machineFields(ctx.platform)) fields.push_back(std::move(m));
  const std::string answer = post(ctx, client, f.sButton1, ctx.session.registerurl, path::registeruser, fields);
  if (answer == "1")
    return say(ctx, {"已经停止注册功能，请联系客服",
                     "Has stopped registration function, please contact customer service"});
  if (answer == "2")
    return say(ctx, {"用户名已经存在，请重新输入用户名", "User name already exists, please re-enter a new name"});
  if (answer == "ok") {
    say(ctx, {"注册成功", "Successfully registered"});
    return f.close();
  }
  say(ctx, {"注册失败，请再试", "Registration failed, please try again"});
}

void topUpSubmit(Context& ctx, AccountClient& client, ui::TopUpForm& f) {
  // A top-up may run while connected.
  if (!userNameAccepted(ctx, f.UserID)) return;
  if (trimmedLength(f.Upassword) == 0)
    return say(ctx, {"密码不能为空", "Password can not be empty"}, &f.Upassword);
  // Card number and card password: present, then long enough.
  if (const std::size_t n = trimmedLength(f.mycardid); n == 0)
    return say(ctx, {"充值卡号不能为空", "Card number can not be empty"}, &f.mycardid);
  else if (n < kCardIdLength)
    return say(ctx, {"充值卡号格式不对", "Card number format is wrong"}, &f.mycardid);
  if (const std::size_t n = trimmedLength(f.mycardpass); n == 0)
    return say(ctx, {"充值卡密码不能为空", "Card password can not be empty"}, &f.mycardpass);
  else if (n < kCardPasswordLength)
    return say(ctx, {"充值卡密码格式不对", "Card password format is wrong"}, &f.mycardpass);
  std::vector<platform::FormField> fields;
  for (const ui::Edit* e : {&f.UserID, &f.Upassword, &f.mycardid, &f.mycardpass})
    fields.push_back({e->name(), trimmed(*e)});
  const std::string answer = post(ctx, client, f.sButton1, ctx.session.reckonurl, path::reckon, fields);
  if (answer == "1")
    return say(ctx, {"用户名或密码不对，请核对后再试",
                     "The user name or password is incorrect, please check and try again"});
  if (answer == "2")
    return say(ctx, {"充值卡号或密码不对，请核对后再试",
                     "The card number or password is incorrect, please check and try again"});
  if (answer == "3")
    return say(ctx, {"此充值卡已过期，请核对后再试", "This card has expired, please check and try again"});
  if (answer == "ok") {
    say(ctx, {"充值成功", "Successfully recharged"});
    return f.close();
  }
  say(ctx, {"充值失败，请稍后再试", "Recharge failed, please try again later"});
}

void passwordSubmit(Context& ctx, AccountClient& client, ui::PasswordForm& f) {
  if (!userNameAccepted(ctx, f.UserID)) return;
  if (trimmedLength(f.Upassword) == 0)
    return say(ctx, {"旧密码不能为空", "Password cannot be empty"}, &f.Upassword);
  // The length counts the trimmed text (a new password of six is never empty).
  if (trimmedLength(f.Upassword1) < kMinPassword)
    return say(ctx, {"新密码至少6位", "Need at least 6"}, &f.Upassword1);
  if (trimmedLength(f.Upassword2) == 0)
    return say(ctx, {"确认密码不能为空", "Confirm Password can not be empty"}, &f.Upassword2);
  // Compared as typed.
  if (f.Upassword1.text() != f.Upassword2.text())
    return say(ctx, {"输入的二次密码不一致", "The two input password do not match"}, &f.Upassword1);
  std::vector<platform::FormField> fields;
  for (const ui::Edit* e : {&f.UserID, &f.Upassword, &f.Upassword1, &f.Upassword2})
    fields.push_back({e->name(), trimmed(*e)});
  const std::string answer = post(ctx, client, f.sButton1, ctx.session.mypassurl, path::mypass, fields);
  // The session keeps the password of the login; the next login uses what is typed.
  if (answer == "1")
    return say(ctx, {"用户名或密码不对，请核对后再试",
                     "The user name or password is incorrect, please check and try again"});
  if (answer == "ok") {
    say(ctx, {"修改成功", "Successfully updated"});
    return f.close();
  }
  say(ctx, {"修改失败，请稍后再试", "update failed, please try again later"});
}

void prepareRegisterForm(Context& ctx, AccountClient& client, ui::RegisterForm& f) {
  f.setCaption(ctx.tr("帐户注册", "Register"));
  caption(ctx, f.sLabel1, {"用户名:", "UserName:"});
  caption(ctx, f.sLabel2, {"密码:", "Password:"});
  caption(ctx, f.sLabel3, {"确认密码:", "Confirm Password:"});
  caption(ctx, f.sLabel4, {"姓名:", "Full name:"});
  caption(ctx, f.sLabel5, {"电话:", "Phone:"});
  caption(ctx, f.sLabel6, {"邮箱:", "E-Mail:"});
  caption(ctx, f.sLabel8, {"QQ:", "QQ:"});
  caption(ctx, f.sLabel7, {"地址:", "Address:"});
  caption(ctx, f.sLabel9, {"联系信息至少要填写一项", "need to fill in 1"});
  caption(ctx, f.sButton1, {"注册", "Submit"});
  caption(ctx, f.sButton2, {"取消", "Cancel"});
  f.sButton1.onClick = [&ctx, &client, &f] { registerSubmit(ctx, client, f); };
  f.sButton2.onClick = [&f] { f.close(); };
}

void prepareTopUpForm(Context& ctx, AccountClient& client, ui::TopUpForm& f) {
  f.setCaption(ctx.tr("帐户充值", "Top Up by Pre-paid cards"));
  caption(ctx, f.sLabel1, {"用户名:", "UserID:"});
  caption(ctx, f.sLabel2, {"密码:", "Password:"});
  caption(ctx, f.sLabel3, {"充值卡号:", "Card ID:"});
  caption(ctx, f.sLabel4, {"充值密码:", "Card Password:"});
  caption(ctx, f.sButton1, {"充值", "Submit"});
  caption(ctx, f.sButton2, {"取消", "Cancel"});
  caption(ctx, f.sButton3, {"在线自助充值续费", "Top up Online"});
  f.sButton1.onClick = [&ctx, &client, &f] { topUpSubmit(ctx, client, f); };
  f.sButton2.onClick = [&f] { f.close(); };
  f.sButton3.onClick = [&ctx, &client] { ctx.openAddress(client.hosts().topupsite); };
}

void preparePasswordForm(Context& ctx, AccountClient& client, ui::PasswordForm& f) {
  f.setCaption(ctx.tr("修改密码", "Update Password"));
  caption(ctx, f.sLabel1, {"用户名:", "UserID:"});
  caption(ctx, f.sLabel2, {"旧密码:", "Password:"});
  caption(ctx, f.sLabel3, {"新密码:", "New Password:"});
  caption(ctx, f.sLabel4, {"确认密码:", "Confirm Password:"});
  caption(ctx, f.sButton1, {"修改", "Submit"});
  caption(ctx, f.sButton2, {"取消", "Cancel"});
  f.sButton1.onClick = [&ctx, &client, &f] { passwordSubmit(ctx, client, f); };
  f.sButton2.onClick = [&f] { f.close(); };
}

void AccountDialogs::showRegister() {
  ui::RegisterForm form;
  prepareRegisterForm(ctx_, client_, form);
  ctx_.ui.showModal(form);
}

void AccountDialogs::showTopUp() {
  ui::TopUpForm form;
  prepareTopUpForm(ctx_, client_, form);
  ctx_.ui.showModal(form);
}

void AccountDialogs::showPassword() {
  ui::PasswordForm form;
  preparePasswordForm(ctx_, client_, form);
  ctx_.ui.showModal(form);
}

void AccountDialogs::attach() {
  ctx_.main.N11.onClick = [this] { showRegister(); };
  ctx_.main.N3.onClick = [this] { showTopUp(); };
  ctx_.main.N4.onClick = [this] { showPassword(); };
}

void AccountDialogs::detach() {
  ctx_.main.N11.onClick = nullptr;
  ctx_.main.N3.onClick = nullptr;
  ctx_.main.N4.onClick = nullptr;
}

void AccountDialogs::loginDialogCreated(ui::LoginDialog& dialog) {
  dialog.sButton1.onClick = [this] { showRegister(); };
  dialog.sButton2.onClick = [this] { showTopUp(); };
}

}  // namespace zavik::service
