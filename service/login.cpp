/*
 * Gives each login dialog a Login object that handles its creation, its language box and its login
 * button, and shares ctx_.session with the rest of the program. attach wires the dialog's handlers
 * and runs FormCreate, which restores the stored choices and loads the banner. btn_loginClick
 * checks the fields, derives the tokens, finds the service, handles an announced update, posts the
 * credentials and classifies the reply. Only on acceptance does it fill the session, call
 * saveChoices and loadDocuments, and close the dialog.
 */
#include "service/login.h"

#include "service/apply_language.h"
#include "service/endpoints.h"
#include "service/login_reply.h"
#include "service/remembered_password.h"
#include "service/update_notice.h"
#include "ui/forms.h"
#include "util/convert.h"
#include "session/registry_key.h"
#include "util/text.h"
#include "util/tokens.h"
#include "session/registry_keys.h"

namespace zavik::service {
namespace {


}  // namespace

Login::Login(Context& ctx, const ServiceHosts& hosts, ui::LoginDialog& dialog)
    : ctx_(ctx), client_(ctx, hosts), d_(dialog) {}

std::unique_ptr<Login> Login::attach(Context& ctx, const ServiceHosts& hosts, ui::LoginDialog& dialog) {
  auto login = std::make_unique<Login>(ctx, hosts, dialog);
  Login* l = login.get();
  auto& d = dialog;
  // Each handler captures the raw pointer rather than the unique_ptr, so ownership passes to the
  // caller while the handlers still reach the same object.
  d.btn_login.onClick = [l] { l->btn_loginClick(); };
  auto enter = [l](char key) {
    // Key 13 is the Enter key's carriage return, so Enter in either field acts as a click on the
    // login button and runs the same checks.
    if (key == 13) l->d_.btn_login.click();
  };
  d.edt_user.onKeyPress = enter;
  d.edt_pass.onKeyPress = enter;
  d.lang.onChange = [l] { l->langChange(); };
  d.lang.onDblClick = [l] { l->langDblClick(); };
  d.btn_exit.onClick = [l] { l->d_.close(); };
  // sButton1 / sButton2 (register, top up) belong to the account dialogs.
  login->FormCreate();
  return login;
}

void LoginDialogs::loginDialogCreated(ui::LoginDialog& dialog) {
  // Keeping every Login here for the subsystem's life keeps the pointers its handlers hold valid.
  logins_.push_back(Login::attach(ctx_, hosts_, dialog));
}

void Login::FormCreate() {
  ctx_.platform.loop.processMessages();
  d_.setCaption(ctx_.applicationTitle);
  try {
    session::RegistryKey key(ctx_.platform, platform::Hive::CurrentUser, kUserKey);
    const bool save = key.readFlag("savepassword");
    d_.chkpass.setChecked(save);
    if (save) {
      const std::string user = key.readText("username");
      d_.edt_user.setText(user);
      // The password is filled in only when savepassword is set; rememberedPassword decides
      // whether it comes from the registry or from the keyring.
      d_.edt_pass.setText(rememberedPassword(ctx_, key, user));
    }
    const std::string savelang = key.readText("savelang");
    if (!savelang.empty()) {
      // The stored index goes through langChange, so "1" gives English, "2" Traditional Chinese
      // and "-1" leaves the texts as they are.
      d_.lang.setItemIndex(util::toInt(savelang));
      langChange();
    } else {
      // No language applied: design texts, langmode stays 0.
      d_.lang.setItemIndex(0);
    }
  } catch (const std::exception& e) {
    // Stored choices that cannot be read leave the dialog as designed.
    ctx_.platform.log.warning("login", std::string("reading the stored choices: ") + e.what());
  }
  // The banner is loaded even when the stored choices could not be read, because the try block
  // ends above this line.
  d_.wb1.navigate(makeUrl(client_.hosts().bannerserver, path::banner));
}

void Login::langChange() { service::applyLanguage(ctx_, d_, d_.lang.itemIndex()); }

void Login::langDblClick() {
  // Toggles between items 0 and 1; any other index, such as 2, goes to 0.
  d_.lang.setItemIndex(d_.lang.itemIndex() == 0 ? 1 : 0);
  langChange();
}

// Reports a refused or failed login with a message box, then either puts the text in Label3 or
// hides Label3, and moves focus back to the user name field.
void Login::fail(const std::string& text, bool showInLabel) {
  ctx_.message(text);
  if (showInLabel)
    d_.Label3.setCaption(text);
  else
    d_.Label3.setVisible(false);
  ctx_.ui.setFocus(d_.edt_user);
}

void Login::btn_loginClick() {
  auto& s = ctx_.session;
  auto& host = ctx_.ui;
  // 1-2. Both fields are required as typed.
  if (d_.edt_user.text().empty()) {
    ctx_.message(ctx_.tr("账号不能为空", "The user name cannot be empty"), ui::MsgIcon::Warning);
    host.setFocus(d_.edt_user);
    return;
  }
  if (d_.edt_pass.text().empty()) {
    ctx_.message(ctx_.tr("密码必须输入", "Password cannot be empty"), ui::MsgIcon::Warning);
    host.setFocus(d_.edt_pass);
    return;
  }
  // 3. Tokens.
  const std::string U(util::trim(d_.edt_user.text())), P(util::trim(d_.edt_pass.text()));
  // The emptiness checks above look at the text as typed, while the tokens and the posted
  // credentials use the trimmed text.
  const util::LoginTokens t = util::logintokens(U, P);
  s.userkey = t.userkey, s.passkey = t.passkey, s.pairkey = t.pairkey, s.viewseed = t.viewseed;
  s.viewstr = t.viewstr;
  // 4.
  d_.Label3.setFontColor(ui::clRed);
  d_.Label3.setCaption(ctx_.tr("请稍候，正在向主节点获取连接信息......", "Connecting to server, please wait......"));
  d_.Label3.setVisible(true);
  // Handling pending messages here lets the red please-wait text show before the service lookup
  // and the POST below.
  ctx_.platform.loop.processMessages();
  // 5. Find the service.
  const std::string busy = ctx_.tr("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试",
                                   "network quality is poor, please try connecting again or try again later");
  // When no service is found, the login stops with the busy message and the please-wait label
  // hidden.
  if (!client_.checkserver()) {
    ctx_.message(busy);
    ctx_.platform.loop.processMessages();
    d_.Label3.setVisible(false);
    return;
  }
  // 6. A newer client.
  if (s.latestversion == "2.9") {
    // This branch runs only for this announced version. It resets vercheckcount and enables the
    // vercheck timer whether or not the login goes on.
    s.vercheckcount = 0;
    ctx_.main.vercheck.setEnabled(true);
    // Update mode "3" closes the dialog and opens the update address without logging in; otherwise
    // the notice is shown, and an updatechoice of "2" also ends the login.
    if (s.updatemode == "3") {
      d_.close();
      ctx_.openAddress(s.updateurl);
      return;
    }
    d_.Label3.setCaption(ctx_.tr("已经新版本，旧版本可能无法使用，建议您下载最新版本",
                                 "There have been updated version, the old version may not be available, we "
                                 "strongly recommend that you download the latest version"));
    showUpdateNotice(ctx_);
    if (s.updatechoice == "2") {
      d_.close();
      return;
    }
  }
  // 7-8. Post the credentials and classify the whole reply.
  const std::string script = langScript(path::usercheck, s.langmode);
  // The credentials go to the language variant of usercheck; for example, langmode 2 inserts "_en"
  // before ".php".
  const std::string body = client_.postWithFailover(script, {{"UserID", U}, {"Upassword", P}});
  switch (classifyLoginReply(body)) {
    case LoginReply::noAnswer:
      // A failed POST was logged by the client; a reply without an answer is logged here.
      if (!body.empty())
        ctx_.platform.log.warning("login", "POST " + makeUrl(s.serverhost, script) + " answered with " +
                                               (util::trim(body).empty() ? "blanks only" : "an HTML page") +
                                               ", taken as a failed exchange");
      // A failed exchange or a page with no answer hides the label, so only the busy message
      // reports it.
      return fail(busy, false);
    case LoginReply::wrongCredentials:
      return fail(ctx_.tr("用户名或密码错误", "The user name or password is incorrect"), true);
    case LoginReply::expired:
      return fail(ctx_.tr("此帐户已过期，请及时充值后才能使用此功能",
                          "This account has expired, please recharge in time to use"),
                  true);
    case LoginReply::usedUp:
      return fail(ctx_.tr("此帐户免费测试时间已经用完，请注册正式帐户",
                          "This account free test time has run out, please register normal account"),
                  true);
    case LoginReply::accepted:
      break;
  }
  // 9-10. Logged in.
  s.loginok = true;
  s.mypassurl = makeUrl(s.serverhost, path::mypass);
  s.registerurl = makeUrl(s.serverhost, path::registeruser);
  s.reckonurl = makeUrl(s.serverhost, path::reckon);
  s.helpurl = makeUrl(s.serverhost, path::help);
  s.qaurl = makeUrl(s.serverhost, path::qa);
  s.userurl = makeUrl(s.serverhost, path::user);
  s.ggurl = makeUrl(s.serverhost, path::gg);
  s.username = U;
  s.password = P;
  // The whole untrimmed reply body is kept as the account text.
  s.accountinfo = body;
  // 11. The account text is the service's and stays as received.
  auto& m = ctx_.main;
  m.userlabel.setCaption(ctx_.tr("用户名：", "UserName：") + U + "  " + body);
  m.statuslabel.setCaption(ctx_.tr("未连接", "Disconnected"));
  m.localiplabel.setCaption(ctx_.tr("本地IP为：", "Local IP：") + s.userpeerip);
  // 12-14.
  saveChoices();
  loadDocuments();
  // 15.
  d_.close();
}

void Login::saveChoices() {
  try {
    session::RegistryKey key(ctx_.platform, platform::Hive::CurrentUser, kUserKey);
    key.writeFlag("savepassword", d_.chkpass.checked());
    key.writeFlag("saveautodial", d_.chkstatus.checked());
    key.writeText("savelang", std::to_string(d_.lang.itemIndex()));
    // A checked box stores the user and password as typed. An unchecked box only moves a
    // clear-text registry password into the keyring.
    if (d_.chkpass.checked())
      rememberLogin(ctx_, key, d_.edt_user.text(), d_.edt_pass.text());
    else
      moveStoredPasswordToKeyring(ctx_, key);
  } catch (const std::exception& e) {
    // The login stands even when the choices cannot be stored.
    ctx_.platform.log.warning("login", std::string("storing the login choices: ") + e.what());
  }
}

std::string lineListUnavailableText(const Context& ctx) {
  return ctx.tr("线路列表获取失败，请点击“刷新线路”重新获取",
                "The line list could not be fetched; use Refresh line to fetch it again");
}

void Login::loadDocuments() {
  auto& s = ctx_.session;
  // Both list requests share one query built from the session's viewstr and the trimmed user name.
  const std::string query = listQuery(s.viewstr, s.username);
  s.vpnlistini = util::IniDocument::parse(client_.getFromService(langScript(path::vpnlist, s.langmode) + query));
  // The login stands without lines; the user learns why the lists are empty
  // and how to fetch them again. (A failed exchange is logged by the client.)
  if (s.vpnlistini.sectionNames().empty()) {
    // A reply with no sections, whatever the cause, leaves the login standing and puts a refetch
    // hint in the status bar.
    ctx_.platform.log.warning("login", "the line list has no areas: nothing to list");
    ctx_.main.StatusBar1.setPanel(0, lineListUnavailableText(ctx_));
  }
  // Route lists are fetched only when gamerouteswitch is "2"; otherwise routetype is not touched.
  if (s.gamerouteswitch != "2") return;
  const std::string routes = client_.getFromService(langScript(path::routelist, s.langmode) + query);
  auto& routetype = ctx_.main.routetype;
  if (!routes.empty()) {
    s.routelistini = util::IniDocument::parse(routes);
    routetype.setItems(s.routelistini->sectionNames());
  }
  // Item 0 is selected even when no routes came back, in which case routetype keeps its earlier
  // items.
  routetype.setItemIndex(0);
}

}  // namespace zavik::service
