/*
 * Tests service::applyLanguage, which turns a language selection index into session.langmode, the
 * application title and the captions, column titles and list items of the main window and login
 * dialog. The fixture builds a simulated platform, a session, a main window and a context over
 * them, plus a login dialog. Each test applies one or more indices and reads the texts back from
 * the widgets.
 */
#include "service/apply_language.h"

#include <gtest/gtest.h>

#include "session/session_state.h"
#include "support/sim_platform.h"

namespace zavik {
namespace {

// Members are initialised in declaration order: main needs sim.loop, and ctx holds sim.platform,
// sim.ui, session and main, so all of them must be declared above ctx.
struct ApplyLanguage : ::testing::Test {
  testing::SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};
  ui::LoginDialog login;
};

// Before any apply, langmode is 0 and the widgets hold their design-time texts. These differ from
// what index 0 sets: the login button reads 登  陆 here but 登  录 after applyLanguage.
TEST_F(ApplyLanguage, DesignTextsBeforeAnyApply) {
  EXPECT_EQ(session.langmode, 0);
  EXPECT_EQ(ctx.applicationTitle, "Zavik网游加速器 v2.8");
  EXPECT_EQ(login.btn_login.caption(), "登  陆");
  EXPECT_EQ(login.sGroupBox1.caption(), "登陆");
  EXPECT_EQ(login.Label3.caption(), "");
  EXPECT_EQ(main.N2.caption(), "帐户管理");
  EXPECT_EQ(main.N18.caption(), "启用连接");
  EXPECT_EQ(main.sLabel2.caption(), "地区：");
  EXPECT_EQ(main.sLabel7.caption(), "游戏区服：");
  EXPECT_EQ(main.protocollabel.caption(), "连接方式:自动");
  EXPECT_EQ(ctx.tr("未连接", "Disconnected"), "未连接");  // 0 behaves like 1
}

// The cases run in order on one fixture, so each apply overwrites the previous texts. Indices 0, 1
// and 2 give langmode 1, 2 and 3. Index 7 comes after index 2 and shows that an index past the
// known ones falls back to Simplified with langmode 1.
TEST_F(ApplyLanguage, EachIndexSetsLangmodeTitleAndTexts) {
  struct Case {
    int index, langmode;
    std::string title, login, label3, n2, sLabel2, protocol, column1, routetype;
  };
  const std::string tw = "Zavik網遊加速器 v2.8";
  const Case cases[] = {
      {0, 1, "Zavik网游加速器 v2.8", "登  录", "欢迎使用Zavik网游加速器 v2.8", "用户管理", "地区:", "连接方式: 自动",
       "延时(ms)", "全部游戏"},
      {1, 2, "Zavik Network Game Client v2.8", "Login", "Welcome to use Zavik Network Game Client v2.8",
       "User Management", "Area:", "Mode: auto", "Delay(ms)", "global"},
      // Traditional: converted Simplified texts; the welcome line is the bare title.
      {2, 3, tw, "登  錄", tw, "用戶管理", "地區:",
       "連接方式: 自動", "延時(ms)", "全部遊戲"},
      {7, 1, "Zavik网游加速器 v2.8", "登  录", "欢迎使用Zavik网游加速器 v2.8", "用户管理", "地区:", "连接方式: 自动",
       "延时(ms)", "全部游戏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    service::applyLanguage(ctx, login, c.index);
    EXPECT_EQ(session.langmode, c.langmode);
    EXPECT_EQ(ctx.applicationTitle, c.title);
    EXPECT_EQ(login.caption(), c.title);
    EXPECT_EQ(main.caption(), c.title);
    EXPECT_EQ(login.btn_login.caption(), c.login);
    EXPECT_EQ(login.Label3.caption(), c.label3);
    EXPECT_EQ(main.N2.caption(), c.n2);
    EXPECT_EQ(main.sLabel2.caption(), c.sLabel2);
    EXPECT_EQ(main.protocollabel.caption(), c.protocol);
    // Column headers and combo items are checked as well as captions, so translation must reach
    // list contents too.
    EXPECT_EQ(main.vt1.columnTitles()[1], c.column1);
    EXPECT_EQ(main.routetype.items().front(), c.routetype);
  }
}

// Index -1 means nothing is selected. Langmode stays 2 and the English caption stays in place from
// the apply of index 1.
TEST_F(ApplyLanguage, NothingSelectedChangesNothing) {
  service::applyLanguage(ctx, login, 1);
  service::applyLanguage(ctx, login, -1);
  EXPECT_EQ(session.langmode, 2);
  EXPECT_EQ(login.btn_login.caption(), "Login");
}

TEST_F(ApplyLanguage, TraditionalTextsKeepTheirLength) {
  service::applyLanguage(ctx, login, 2);
  // Character for character: a converted caption has as many code points as its source.
  auto codepoints = [](const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  EXPECT_EQ(codepoints(main.N19.caption()), codepoints("复制线路名称"));
  // Equal length alone would also pass if nothing were converted; this check proves the caption
  // changed.
  EXPECT_NE(main.N19.caption(), "复制线路名称");
}

}  // namespace
}  // namespace zavik
