/*
 * Switches the login dialog and the main window to a language chosen by index. applyLanguage turns
 * the index into the session's language number and stores it, together with the matching
 * application title, in the context. applyToLogin and applyToMain then set each control's caption
 * through setText, which picks the text with tr for that number.
 */
#include "service/apply_language.h"

#include <string_view>

#include "i18n/language.h"
#include "i18n/traditional.h"

namespace zavik::service {
namespace {

using i18n::appTitle;
using i18n::kTitleZh;
using i18n::totraditional;
using i18n::tr;

// One control's pair of texts; tr derives the shown text for the language number from it.
struct Caption {
  std::string_view zh, en;
};

// Works for every control type that has setCaption.
template <class Control>
void setText(Control& c, int lang, Caption t) {
  c.setCaption(tr(lang, t.zh, t.en));
}

// The dialog's own caption is the title the caller already computed for this language, so the
// title bar and ctx.applicationTitle agree.
void applyToLogin(ui::LoginDialog& d, int lang, const std::string& title) {
  d.setCaption(title);
  setText(d.sGroupBox1, lang, {"登录", "Login"});
  setText(d.sLabel1, lang, {"用户名:", "UserName:"});
  setText(d.sLabel2, lang, {"密  码:", "Password:"});
  setText(d.sLabel3, lang, {"语  言:", "Language:"});
  setText(d.chkpass, lang, {"记住密码", "save pass"});
  setText(d.sButton1, lang, {"注册用户", "Register"});
  setText(d.sButton2, lang, {"充值续费", "Top Up"});
  setText(d.sButton3, lang, {"官方网站", "Website"});
  setText(d.sButton4, lang, {"客服QQ", "Service QQ"});
  setText(d.btn_login, lang, {"登  录", "Login"});
  setText(d.btn_exit, lang, {"关  闭", "Cancel"});
  // The Traditional variant shows the bare title, without the welcome words.
  d.Label3.setCaption(lang == 3 ? totraditional(kTitleZh) : tr(lang, "欢迎使用Zavik网游加速器 v2.8",
                                                              "Welcome to use Zavik Network Game Client v2.8"));
}

// Every caption here is fixed text that is applied again on each language change. Only the
// route-type box depends on state, which is passed in as routeListLoaded.
void applyToMain(ui::MainWindow& m, int lang, const std::string& title, bool routeListLoaded) {
  m.setCaption(title);
  setText(m.sLabel2, lang, {"地区:", "Area:"});
  setText(m.sLabel3, lang, {"线路:", "Line:"});
  setText(m.sLabel4, lang, {"模式:", "Mode:"});
  setText(m.sLabel5, lang, {"游戏名称:", "GameName:"});
  setText(m.sLabel6, lang, {"线路区域:", "LineArea:"});
  setText(m.sLabel7, lang, {"游戏区服:", "GameClass:"});
  setText(m.addgame, lang, {"选择游戏", "SelectGame"});
  setText(m.gamenameinfo, lang, {"请选择游戏", "please select game"});
  setText(m.sTabSheet1, lang, {"游戏加速", "GameSpeed"});
  setText(m.sTabSheet2, lang, {"综合应用", "TotalApp"});
  setText(m.rb_pptp, lang, {"模式一", "Mode1"});
  setText(m.rb_lp2p, lang, {"模式二", "Mode2"});
  setText(m.rb_mod3, lang, {"模式三", "Mode3"});
  setText(m.rb_mod4, lang, {"模式四", "Mode4"});
  // The mode hints follow the language with the captions ("OPENVPN" keeps its name).
  m.rb_pptp.setHint(tr(lang, "模式一：最常用的连接方式，连接速度快而稳定，适合大部分网络",
                       "Mode1: the most common way to connect, fast and stable, for most networks"));
  // Only the first two mode buttons get a hint here.
  m.rb_lp2p.setHint(tr(lang, "模式二：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络",
                       "Mode2: for special networks such as internet cafes, campus networks, Tietong and "
                       "company LANs"));
  // The route-type box's design-time item is named in the language; once the
  // login has loaded the route lists, the items are the lists' section names
  // and stay as the service sent them.
  if (!routeListLoaded && m.routetype.count() > 0) m.routetype.setItemText(0, tr(lang, "全部游戏", "global"));
  setText(m.sCheckBox1, lang, {"增强加密", "128bit Encryption"});
  setText(m.btn_speed, lang, {"批量测速", "Bat Speed"});
  setText(m.cesu, lang, {"单个测速", "Speed test"});
  setText(m.statuslabel, lang, {"未连接", "Disconnected"});
  setText(m.protocollabel, lang, {"连接方式: 自动", "Mode: auto"});
  setText(m.N2, lang, {"用户管理", "User Management"});
  setText(m.N11, lang, {"注册用户", "Register"});
  setText(m.N3, lang, {"充值续费", "Top Up"});
  setText(m.N4, lang, {"修改密码", "Update Password"});
  setText(m.H1, lang, {"使用帮助", "Help"});
  setText(m.V1, lang, {"使用教程", "Tutorial"});
  setText(m.A1, lang, {"常见问题", "FAQ"});
  setText(m.N12, lang, {"用户须知", "Readme"});
  setText(m.N13, lang, {"新闻公告", "News"});
  setText(m.N1, lang, {"关于", "About"});
  // O1 and N14, like N15 and N16, are separate items with the same words, so each needs its own
  // caption.
  setText(m.O1, lang, {"刷新线路", "Refresh line"});
  setText(m.N14, lang, {"刷新线路", "Refresh line"});
  setText(m.N15, lang, {"高级设置", "Advanced settings"});
  setText(m.N16, lang, {"高级设置", "Advanced settings"});
  setText(m.N17, lang, {"单个测速", "Speed test"});
  setText(m.N18, lang, {"启动加速", "Connect"});
  setText(m.N19, lang, {"复制线路名称", "copy line name"});
  setText(m.N9, lang, {"显示主界面", "Show Main Window"});
  setText(m.N7, lang, {"退出", "Exit"});
  setText(m.N8, lang, {"关于", "About"});
  setText(m.btn_conn, lang, {"启动加速", "Connect"});
  setText(m.btn_disconn, lang, {"停止加速", "Disconnect"});
  setText(m.linenamesearch, lang, {"搜索", "Search"});
  // The four column titles are set in one call, in the list's column order: name, delay, online
  // rate, mode two.
  m.vt1.setColumnTitles({tr(lang, "线路名称", "Line name"), tr(lang, "延时(ms)", "Delay(ms)"),
                         tr(lang, "在线率", "Online rate"), tr(lang, "模式二", "Mode2")});
}

}  // namespace

void applyLanguage(Context& ctx, ui::LoginDialog& dialog, int index) {
  // An index of -1 changes nothing: the language, the title and every caption stay as they were.
  if (index == -1) return;
  // Index 1 gives language 2, and index 2 gives 3, the Traditional variant that the Label3 caption
  // tests for. Index 0 and every other value give 1.
  const int lang = index == 1 ? 2 : index == 2 ? 3 : 1;
  // Kept in the session, so any later reader of langmode follows this choice.
  ctx.session.langmode = lang;
  ctx.applicationTitle = appTitle(lang);
  applyToLogin(dialog, lang, ctx.applicationTitle);
  // has_value of routelistini tells applyToMain whether the login has loaded the route lists. That
  // decides whether the first item of routetype may be renamed.
  applyToMain(ctx.main, lang, ctx.applicationTitle, ctx.session.routelistini.has_value());
}

}  // namespace zavik::service
