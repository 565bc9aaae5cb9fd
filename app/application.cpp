#include "app/application.h"

#include <exception>

#include "i18n/traditional.h"
#include "util/convert.h"
#include "util/strings4.h"
#include "util/tokens.h"
#include "session/registry_keys.h"

namespace zavik::app {
namespace {

constexpr std::string_view kOtherGamesZh = "其它所有游戏";
constexpr std::string_view kOtherGamesEn = "all other games";

}  // namespace

Application::Application(platform::Platform& platform, StartHooks hooks)
    : platform_(platform), hooks_(std::move(hooks)), main_(platform.loop), ctx_{platform, session_, main_} {}

Application::~Application() = default;

bool Application::start() {
  created_.push_back(main_.name());
  FormCreate();
  if (terminated_) return false;
  // The rest of the start order: the second login dialog reads the stored
  // choices again (no visible change); the others are created unshown.
  login2_ = std::make_unique<ui::LoginDialog>();
  created_.push_back(login2_->name());
  if (hooks_.loginDialogCreated) hooks_.loginDialogCreated(ctx_, *login2_);
  form1_ = std::make_unique<ui::SpeedTestForm>();
  form2_ = std::make_unique<ui::RegisterForm>();
  form3_ = std::make_unique<ui::TopUpForm>();
  form4_ = std::make_unique<ui::PasswordForm>();
  form6_ = std::make_unique<ui::UpdateNoticeForm>();
  form7_ = std::make_unique<ui::SettingsForm>();
  form5_ = std::make_unique<ui::GamePickerForm>();
  for (const ui::Window* w : std::initializer_list<const ui::Window*>{form1_.get(), form2_.get(), form3_.get(),
                                                                      form4_.get(), form6_.get(), form7_.get(),
                                                                      form5_.get()})
    created_.push_back(w->name());
  // The message loop shows the main window when it starts.
  main_.setVisible(true);
  FormShow();
  return true;
}

void Application::FormCreate() {
  // 1. The IP table functions; their absence shows later as failed table steps.
  platform_.iptables.load();
  // 2.
  main_.setCaption(ctx_.applicationTitle);
  // 3. The login, modal.
  {
    ui::LoginDialog login;
    frmlogin_ = &login;
    if (hooks_.loginDialogCreated) hooks_.loginDialogCreated(ctx_, login);
    platform_.ui.showModal(login);
    frmlogin_ = nullptr;
  }
  // 4.
  if (hooks_.createRasComponents) hooks_.createRasComponents();
  // 5. No login: the window closes itself and the process ends.
  if (!session_.loginok) {
    closeMainWindow();
    return;
  }
  // 6. The tray icon, with the caption the login dialog's language left.
  main_.RzTrayIcon1.setEnabled(true);
  main_.RzTrayIcon1.setHint(main_.caption());
  platform_.ui.setTrayVisible(true);
  platform_.ui.setTrayHint(main_.caption());
  // 7-8: the line tree owns its records; the route sets are sized by steering.
  // 9. Hints at once, for 10 s, 100 ms apart.
  hints_ = {0, 10000, 100};
  // 10.
  main_.sPageControl1.setColor(13166829);
  wireMenus();
}

void Application::FormShow() { main_.mainshow.setEnabled(true); }

void Application::FormKeyPress(char key) {
  if (key == 13) main_.btn_conn.click();
}

void Application::guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception&) {
    // A failed side step leaves its controls as they were; no message.
  }
}

void Application::mainshowTimer() {
  auto& s = session_;
  auto& m = main_;
  // 1. Tokens, lists and DNS defaults.
  try {
    if (!hooks_.loadareas) throw std::runtime_error("no catalogue");
    hooks_.loadareas();
  } catch (const std::exception&) {
    m.AreaTxt2.setItemIndex(0);
    guarded([&] {
      if (hooks_.areaChange) hooks_.areaChange();
    });
  }
  std::tie(s.checkkey1, s.checkkey2) = util::checkkeys(s.userkey, s.passkey);
  const bool games = s.gamerouteswitch == "2";
  m.sLabel5.setVisible(games);
  m.sPageControl1.setVisible(games);
  m.linelabel.setCaption(ctx_.tr("当前节点：", "Line:") + m.IPAddrTxt.text());
  guarded([&] {
    if (hooks_.getlocaldns) hooks_.getlocaldns();
    s.dnsstate = "1";
  });
  guarded([&] {
    util::strings4 reg(platform_.registry, platform_.http);
    reg.setrootkey(platform::Hive::CurrentUser);
    reg.openkey(kUserKey, true);
    reg.setvaluename("selectdnsindex");
    s.selectdnsindex = reg.readtext(false);
    if (!s.selectdnsindex.empty() && s.selectdnsindex != "1") {
      reg.setvaluename("selectdnsvalue");
      s.selectdnsvalue = reg.readtext(false);
    } else {
      s.selectdnsvalue.clear();
    }
  });
  // 2. The web panels, from the account service host.
  guarded([&] {
    const std::string base = "http://" + s.serverhost;
    m.web1.navigate(base + "/nodraclient28/maintop.htm");
    m.web2.navigate(base + "/nodraclient28/news.htm");
    m.web3.navigate(base + "/nodraclient28/app.htm");
  });
  // 3. The saved game selection.
  guarded([&] { restoreGameSelection(); });
  // 4. A chosen game turns "select" into "change".
  const std::string& game = m.gamenameinfo.caption();
  if (!m.gameclassinfo.caption().empty() || game == kOtherGamesZh || game == kOtherGamesEn ||
      game == i18n::totraditional(kOtherGamesZh))
    m.addgame.setCaption(ctx_.tr("更换游戏", "ChangeGame"));
  // 5.
  m.mainshow.setEnabled(false);
}

// A value that is not an integer where one is converted ends the step there
// (util::toInt throws), as the guarded caller expects.
void Application::restoreGameSelection() {
  util::strings4 reg(platform_.registry, platform_.http);
  reg.setrootkey(platform::Hive::LocalMachine);
  reg.openkey(kMachineKey, true);
  auto read = [&](const char* name) {
    reg.setvaluename(name);
    return reg.readtext(false);
  };
  const std::string R = read("routetype"), N = read("gamenameinfo"), A = read("gameareainfo"),
                    C = read("gameclassinfo"), P = read("apptype");
  auto& m = main_;
  const std::string other = ctx_.tr(kOtherGamesZh, kOtherGamesEn);
  const bool restore = (isSavedIndex(R) && R != "0" && util::toInt(R) < m.routetype.count()) || (N == other && R == "0");
  if (restore) {
    m.routetype.setItemIndex(isSavedIndex(R) ? util::toInt(R) : 0);
    m.gameareainfo.setCaption(isSavedIndex(A) ? A : std::string());
    m.gamenameinfo.setCaption(isSavedIndex(N) ? N : std::string());
    m.gameclassinfo.setCaption(isSavedIndex(C) ? C : std::string());
  }
  int page = 0;
  if (isSavedIndex(P)) {
    const int p = util::toInt(P);
    // A negative page would select no page at all: show the first one.
    if (p < 2 && p >= 0) page = p;
  }
  m.sPageControl1.setActivePage(page);
}

void Application::openInBrowser(const std::string& url) { platform_.shell.openUrl(url); }

void Application::showAbout() {
  platform_.ui.messageBox(ctx_.tr("Zavik网游加速器 v2.8", "Zavik Network Game Client v2.8"), ctx_.tr("关于", "About"),
                          platform::MsgIcon::None, platform::MsgButtons::Ok);
}

void Application::wireMenus() {
  auto& m = main_;
  auto& s = session_;
  m.mainshow.onTimer = [this] { mainshowTimer(); };
  m.onKeyPress = [this](char k) { FormKeyPress(k); };
  m.V1.onClick = [this, &s] { openInBrowser(s.helpurl); };
  m.A1.onClick = [this, &s] { openInBrowser(s.qaurl); };
  m.N12.onClick = [this, &s] { openInBrowser(s.userurl); };
  m.N13.onClick = [this, &s] { openInBrowser(s.ggurl); };
  m.N1.onClick = [this] { showAbout(); };
  m.N8.onClick = [this] { showAbout(); };
  m.N9.onClick = [this] { platform_.ui.restoreFromTray(); };
  m.RzTrayIcon1.onLeftClick = [this] { platform_.ui.restoreFromTray(); };
  m.N19.onClick = [this, &m] { platform_.ui.setClipboardText(m.IPAddrTxt.text()); };
  // Exit: a connected link is taken down first by the teardown.
  m.N7.onClick = [this] { closeMainWindow(); };
  m.onClose = [this] {
    if (!terminated_) closeMainWindow();
  };
}

void Application::closeMainWindow() {
  if (terminated_) return;
  terminated_ = true;
  exitCode_ = hooks_.closeMainWindow ? hooks_.closeMainWindow() : 0;
  platform_.ui.setTrayVisible(false);
  if (!main_.closed()) main_.close();
  if (onTerminate) onTerminate(exitCode_);
}

}  // namespace zavik::app
