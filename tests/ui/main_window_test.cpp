// The main window's controls beside the choice panel: the mode hints in
// each language, the hidden OPENVPN mode, and the hidden game box and button
// that only the engine switches.
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/traditional.h"
#include "service/apply_language.h"
#include "session/session_state.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

constexpr const char* kMode1HintZh = "模式一：最常用的连接方式，连接速度快而稳定，适合大部分网络";
constexpr const char* kMode2HintZh = "模式二：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络";

struct MainWindowModel : ::testing::Test {
  testing::SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};
  ui::LoginDialog login;
};

TEST_F(MainWindowModel, DesignStateOfTheControlsOutsideThePanel) {
  EXPECT_EQ(main.rb_pptp.hint(), kMode1HintZh);
  EXPECT_EQ(main.rb_lp2p.hint(), kMode2HintZh);
  EXPECT_EQ(main.rb_openvpn.caption(), "OPENVPN");
  EXPECT_FALSE(main.rb_openvpn.visible());
  EXPECT_FALSE(main.rb_openvpn.enabled());
  // A click on it changes nothing; mode 1 stays checked.
  main.rb_openvpn.click();
  EXPECT_FALSE(main.rb_openvpn.checked());
  EXPECT_TRUE(main.rb_pptp.checked());
  // Checking it would still leave one mode checked.
  main.rb_openvpn.setChecked(true);
  EXPECT_FALSE(main.rb_pptp.checked());
  main.rb_pptp.setChecked(true);
  EXPECT_FALSE(main.rb_openvpn.checked());
  // Hidden, enabled until the engine switches them, with no text of their own.
  for (const ui::Control* c : {static_cast<const ui::Control*>(&main.com_game), static_cast<const ui::Control*>(&main.btn_zz)}) {
    SCOPED_TRACE(c->name());
    EXPECT_FALSE(c->visible());
    EXPECT_TRUE(c->enabled());
  }
  EXPECT_EQ(main.com_game.count(), 0);
  EXPECT_EQ(main.btn_zz.caption(), "");
}

TEST_F(MainWindowModel, ModeHintsFollowTheLanguage) {
  const struct {
    int index;
    std::string mode1, mode2;
  } cases[] = {
      {1, "Mode1: the most common way to connect, fast and stable, for most networks",
       "Mode2: for special networks such as internet cafes, campus networks, Tietong and company LANs"},
      {2, i18n::totraditional(kMode1HintZh), i18n::totraditional(kMode2HintZh)},
      {0, kMode1HintZh, kMode2HintZh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    service::applyLanguage(ctx, login, c.index);
    EXPECT_EQ(main.rb_pptp.hint(), c.mode1);
    EXPECT_EQ(main.rb_lp2p.hint(), c.mode2);
    EXPECT_EQ(main.rb_openvpn.caption(), "OPENVPN");
    EXPECT_FALSE(main.rb_openvpn.visible());
  }
  EXPECT_NE(i18n::totraditional(kMode1HintZh), kMode1HintZh);
}

}  // namespace
}  // namespace zavik
