/*
 * Holds the demo content as function-local static vectors built on the first call and returned by
 * reference, so every caller reads the same tables for the life of the process. The rows are laid
 * out to exercise each reply the account service can give.
 */
#include "server/demo_data.h"

namespace zavik::server {

const std::vector<DemoAccount>& demoAccounts() {
  // One account per reply class: "expired" and "trial" (useup) states, "busy" with overLimit for
  // the heartbeat token, and "soon" with daysLeft 2 for the remaining-days text.
  static const std::vector<DemoAccount> accounts = {
      {"demo", "demo123", AccountState::valid, false, -1, "2027-12-31"},
      {"expired", "expired123", AccountState::expired, false, -1, "2024-01-31"},
      {"trial", "trial123", AccountState::useup, false, -1, "2024-06-30"},
      {"busy", "busy123", AccountState::valid, true, -1, "2027-06-30"},
      {"soon", "soon123", AccountState::valid, false, 2, "2026-01-01"},
  };
  return accounts;
}

const std::vector<DemoCard>& demoCards() {
  // Ids have 18 characters and passwords 12; the last card is marked expired, so a top-up with its
  // correct password answers "3".
  static const std::vector<DemoCard> cards = {
      {"100000000000000001", "111111111111", 30, false},
      {"100000000000000002", "222222222222", 90, false},
      {"100000000000000003", "333333333333", 365, false},
      {"900000000000000009", "999999999999", 30, true},
  };
  return cards;
}

const std::vector<DemoArea>& demoAreas() {
  // The order matters: DemoLine::area indexes this vector, so 0 is East, 1 South and 2 North.
  static const std::vector<DemoArea> areas = {
      {{"华东电信", "East China Telecom", "華東電信"}},
      {{"华南电信", "South China Telecom", "華南電信"}},
      {{"华北网通", "North China Netcom", "華北網通"}},
  };
  return areas;
}

// Fields follow DemoLine: area index, names, address, online rate, l2tp, credmode, refreshOnly,
// dialUser, dialPassword. Shanghai-3 is refresh-only; the lines with credmode "2" carry a dial
// password, and the one with "9" only a dial user.
const std::vector<DemoLine>& demoLines() {
  // Addresses stay inside 127.0.0.0/8 so that real latency tests never leave
  // the machine.
  static const std::vector<DemoLine> lines = {
      {0, {"上海电信1", "Shanghai-1", "上海電信1"}, "127.0.0.11", "98%", 1, "1", false, "", ""},
      {0, {"上海电信2", "Shanghai-2", "上海電信2"}, "127.0.0.12", "95%", 0, "3", false, "", ""},
      {0, {"杭州电信", "Hangzhou", "杭州電信"}, "127.0.0.13", "88%", 1, "2", false, "zvhz13", "Hz13-dial"},
      {0, {"南京电信", "Nanjing", "南京電信"}, "127.0.0.14", "100%", 1, "9", false, "zvnj14", ""},
      {0, {"上海电信3", "Shanghai-3", "上海電信3"}, "127.0.0.15", "99%", 1, "4", true, "", ""},
      {1, {"广州电信1", "Guangzhou-1", "廣州電信1"}, "127.0.0.21", "97%", 1, "5", false, "", ""},
      {1, {"广州电信2", "Guangzhou-2", "廣州電信2"}, "127.0.0.22", "91%", 0, "6", false, "", ""},
      {1, {"深圳电信", "Shenzhen", "深圳電信"}, "127.0.0.23", "86%", 1, "8", false, "", ""},
      {2, {"北京网通1", "Beijing-1", "北京網通1"}, "127.0.0.31", "99%", 1, "7", false, "", ""},
      {2, {"北京网通2", "Beijing-2", "北京網通2"}, "127.0.0.32", "93%", 0, "2", false, "zvbj32", "Bj32-dial"},
      {2, {"天津网通", "Tianjin", "天津網通"}, "127.0.0.33", "90%", 1, "1", false, "", ""},
  };
  return lines;
}

const std::vector<DemoGame>& demoGames() {
  // Address ranges come from the benchmarking block 198.18.0.0/15: they only
  // ever reach routing tables, never the network.
  static const std::vector<DemoGame> games = {
      {"101",
       {"英雄联盟", "League of Legends", "英雄聯盟"},
       true,
       {{"198.18.1.0", "255.255.255.0"}, {"198.18.2.0", "255.255.254.0"}},
       {{"电信", "艾欧尼亚"}, {"网通", "黑色玫瑰"}}, true},
      {"102",
       {"地下城与勇士", "Dungeon Fighter Online", "地下城與勇士"},
       true,
       {{"198.18.10.0", "255.255.255.0"}, {"198.18.11.0", "255.255.255.0"}},
       {{"电信", "广东区"}, {"网通", "北京区"}}, true},
      {"103",
       {"穿越火线", "CrossFire", "穿越火線"},
       true,
       {{"198.18.20.0", "255.255.252.0"}},
       {{"电信", "电信一区"}, {"网通", "网通一区"}}, true},
      {"104",
       {"魔兽世界", "World of Warcraft", "魔獸世界"},
       false,
       {{"198.18.30.0", "255.255.255.0"}, {"198.18.31.0", "255.255.255.0"}, {"198.18.32.0", "255.255.255.0"}},
       {{"电信", "国服电信"}, {"网通", "国服网通"}}, true},
      {"105",
       {"梦幻西游", "Fantasy Westward Journey", "夢幻西遊"},
       false,
       {{"198.18.40.0", "255.255.255.0"}},
       {{"电信", "江南区"}},
       true},
      // A name with a blank (percent-encoded in the pick address).
      {"106",
       {"Dota 2", "Dota 2", "Dota 2"},
       false,
       {{"198.18.50.0", "255.255.255.0"}},
       {{"电信", "电信一区"}},
       true},
      // Offered by the pages but not in the route lists: the client refuses
      // the pick with a message and keeps the previous choice.
      {"199",
       {"天涯明月刀", "Moonlight Blade", "天涯明月刀"},
       true,
       {},
       {{"网通", "天香一区"}},
       false},
  };
  return games;
}

// The download page's "{host}" is filled in with the service's own host:port when the page is
// served.
const std::vector<DemoPage>& demoPages() {
  static const std::vector<DemoPage> pages = {
      {"/nodraclient28/top.htm", "Zavik网游加速器",
       "<h2>Zavik网游加速器 v2.8</h2><p>演示服务：测试帐号 demo，密码 demo123。</p>"},
      {"/nodraclient28/maintop.htm", "公告",
       "<p>欢迎使用Zavik网游加速器！新线路“上海电信3”已上线，刷新线路列表即可看到。</p>"},
      {"/nodraclient28/news.htm", "新闻",
       "<ul><li>华东电信新增线路</li><li>华北网通线路维护完成</li>"
       "<li>支持模式二(L2TP)的线路已标注</li></ul>"},
      {"/nodraclient28/app.htm", "综合应用",
       "<p>综合应用：本机所有连接（游戏、QQ、网页等）都经过您连接的线路。</p>"},
      {"/nodraclient28/download.htm", "下载",
       "<p>最新版本下载页（演示服务不提供安装包）。</p>"
       "<p><a href=\"http://{host}/nodraclient/help.htm\">使用帮助</a></p>"},
      {"/nodraclient/help.htm", "使用帮助",
       "<ol><li>选择游戏</li><li>选择区域和线路（可先测速）</li><li>点击“启动加速”</li></ol>"},
      {"/nodraclient/qa.htm", "常见问题",
       "<p>问：连接失败怎么办？<br>答：请更换线路或改用模式一后重试。</p>"},
      {"/nodraclient/user.htm", "用户中心",
       "<p>用户中心（演示）：充值卡号 100000000000000001，充值密码 111111111111。</p>"},
      {"/nodraclient/gg.htm", "公告", "<p>本服务为演示服务，所有线路地址均在本机。</p>"},
      {"/sysadmin/gameapi/gamepicked.php", "已选择游戏", "<p>已选择游戏。</p>"},
  };
  return pages;
}

// Each prefix is followed by the value directly, with no blank in between.
const Texts& expiryPrefix() {
  static const Texts texts = {"到期时间:", "Expire date:", "到期時間:"};
  return texts;
}

const Texts& remainingDaysPrefix() {
  static const Texts texts = {"剩余天数:", "remaind day:", "剩餘天數:"};
  return texts;
}

const Texts& allGamesSection() {
  static const Texts texts = {"全部游戏", "global", "全部遊戲"};
  return texts;
}

}  // namespace zavik::server
