#include "app/application.h"

#include <exception>

#include "i18n/traditional.h"
#include "util/convert.h"
#include "session/registry_key.h"
#include "util/tokens.h"
#include "session/registry_keys.h"

namespace zavik::app {
namespace {

constexpr std::string_view kOtherGamesZh = "其它所有游戏";
constexpr std::string_view kOtherGamesEn = "all other games";

}  // namespace

Application::Application(platform::Platform& platform, ui::UiHost& ui)
    : platform_(platform),
      ui_(ui),
      main_(platform.loop),
      ctx_{platform, ui, session_, main_},
      // The window models exist from the start so that subsystems can bind
      // to them; start() creates them in the program's order.
      form1_(std::make_unique<ui::SpeedTestForm>()),
      form2_(std::make_unique<ui::RegisterForm>()),
      form3_(std::make_unique<ui::TopUpForm>()),
      form4_(std::make_unique<ui::PasswordForm>()),
      form6_(std::make_unique<ui::UpdateNoticeForm>()),
      form7_(std::make_unique<ui::SettingsForm>()),
      form5_(std::make_unique<ui::GamePickerForm>()) {}

Application::~Application() = default;

void Application::addSubsystem(session::Subsystem& subsystem) { subsystems_.push_back(&subsystem); }

void Application::removeSubsystem(session::Subsystem& subsystem) { std::erase(subsystems_, &subsystem); }

bool Application::start() {
  created_.push_back(main_.name());
  FormCreate();
  if (terminated_) return false;
  // The rest of the start order: the second login dialog reads the stored
  // choices again (no visible change); the others are created unshown.
  login2_ = std::make_unique<ui::LoginDialog>();
  created_.push_back(login2_->name());
  for (session::Subsystem* s : subsystems_) s->loginDialogCreated(*login2_);
  for (ui::Window* w : std::initializer_list<ui::Window*>{form1_.get(), form2_.get(), form3_.get(), form4_.get(),
                                                          form6_.get(), form7_.get(), form5_.get()}) {
    created_.push_back(w->name());
    for (session::Subsystem* s : subsystems_) s->windowCreated(*w);
  }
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
    for (session::Subsystem* s : subsystems_) s->loginDialogCreated(login);
    ui_.showModal(login);
    frmlogin_ = nullptr;
  }
  // 4. The dial-up components belong to the connection subsystem.
  // 5. No login: the window closes itself and the process ends.
  if (!session_.loginok) {
    closeMainWindow();
    return;
  }
  for (session::Subsystem* s : subsystems_) s->loggedIn();
  // 6. The tray icon, with the caption the login dialog's language left.
  main_.RzTrayIcon1.setEnabled(true);
  main_.RzTrayIcon1.setHint(main_.caption());
  ui_.setTrayVisible(true);
  ui_.setTrayHint(main_.caption());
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

void Application::guarded(std::string_view what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    // A failed side step leaves its controls as they were; no message.
    platform_.log.warning("start", std::string(what) + " failed: " + e.what());
  }
}

void Application::mainshowTimer() {
  auto& s = session_;
  auto& m = main_;
  // 1. Lists (the subsystems' own set-up, the catalogue first), tokens and DNS defaults.
  for (session::Subsystem* sub : subsystems_) guarded("main window set-up", [sub] { sub->mainWindowShown(); });
  std::tie(s.checkkey1, s.checkkey2) = util::checkkeys(s.userkey, s.passkey);
  const bool games = s.gamerouteswitch == "2";
  m.sLabel5.setVisible(games);
  m.sPageControl1.setVisible(games);
  m.linelabel.setCaption(ctx_.tr("当前节点：", "Line:") + m.IPAddrTxt.text());
  // The machine's own DNS servers were read by the steering subsystem's
  // set-up above, which also sets dnsstate.
  guarded("reading the DNS choice", [&] {
    session::RegistryKey key(platform_, platform::Hive::CurrentUser, kUserKey);
    s.selectdnsindex = key.readText("selectdnsindex");
    if (!s.selectdnsindex.empty() && s.selectdnsindex != "1") {
      s.selectdnsvalue = key.readText("selectdnsvalue");
    } else {
      s.selectdnsvalue.clear();
    }
  });
  // 2. The web panels, from the account service host.
  guarded("opening the web panels", [&] {
    const std::string base = "http://" + s.serverhost;
    m.web1.navigate(base + "/nodraclient28/maintop.htm");
    m.web2.navigate(base + "/nodraclient28/news.htm");
    m.web3.navigate(base + "/nodraclient28/app.htm");
  });
  // 3. The saved game selection.
  guarded("restoring the game selection", [&] { restoreGameSelection(); });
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
  session::RegistryKey key(platform_, platform::Hive::LocalMachine, kMachineKey);
  auto read = [&](const char* name) { return key.readText(name); };
  const std::string R = read("routetype"), N = read("gamenameinfo"), A = read("gameareainfo"),
                    C = read("gameclassinfo"), P = read("apptype");
  auto& m = main_;
  const std::string other = ctx_.tr(kOtherGamesZh, kOtherGamesEn);
  // The route list by its saved key, so a service that reordered its lists
  // restores the same game's routes or none; the index only where an
  // earlier save left no key. A key no longer listed restores nothing, and
  // the all-games list (item 0) only with the all-other-games name.
  bool restore = false;
  int index = 0;
  if (key.exists("routekey")) {
    index = m.routetype.indexOf(read("routekey"));
    restore = index > 0 || (index == 0 && N == other);
  } else {
    restore = (isSavedIndex(R) && R != "0" && util::toInt(R) < m.routetype.count()) || (N == other && R == "0");
    index = isSavedIndex(R) ? util::toInt(R) : 0;
  }
  if (restore) {
    m.routetype.setItemIndex(index);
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

void Application::openInBrowser(const std::string& url) { ctx_.openAddress(url); }

void Application::showAbout() {
  ui_.messageBox(ctx_.tr("Zavik网游加速器 v2.8", "Zavik Network Game Client v2.8"), ctx_.tr("关于", "About"),
                          ui::MsgIcon::None, ui::MsgButtons::Ok);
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
  m.N9.onClick = [this] { ui_.restoreFromTray(); };
  m.RzTrayIcon1.onLeftClick = [this] { ui_.restoreFromTray(); };
  m.N19.onClick = [this, &m] { ui_.setClipboardText(m.IPAddrTxt.text()); };
  // Exit: a connected link is taken down first by the teardown.
  m.N7.onClick = [this] { closeMainWindow(); };
  m.onCloseBox = [this] { requestClose(); };
  m.onClose = [this] {
    if (!terminated_) closeMainWindow();
  };
}

bool Application::requestClose() {
  if (terminated_) return true;
  for (session::Subsystem* s : subsystems_)
    if (!s->closeQuery()) return false;
  closeMainWindow();
  return true;
}

void Application::closeMainWindow() {
  if (terminated_) return;
  terminated_ = true;
  // A handler waiting in delayms (a line change) returns and ends there.
  platform_.loop.terminate();
  for (auto it = subsystems_.rbegin(); it != subsystems_.rend(); ++it)
    guarded("exit teardown", [sub = *it] { sub->beforeExit(); });
  ui_.setTrayVisible(false);
  if (!main_.closed()) main_.close();
  if (onTerminate) onTerminate(exitCode_);
}

}  // namespace zavik::app
