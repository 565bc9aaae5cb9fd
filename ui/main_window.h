#pragma once
// The main window's model (Tfrmmain): its controls under their designer
// names, its menus and its twelve timers. Plain data plus wiring; the
// behaviour lives in the subsystems that attach handlers.
#include <functional>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "ui/controls.h"
#include "ui/line_tree.h"
#include "ui/timer.h"
#include "ui/window.h"

namespace zavik::ui {

class MainWindow : public Window {
 public:
  explicit MainWindow(platform::EventLoop& loop);

  // Labels of the choice panel (design texts use full-width colons).
  Label sLabel2{"sLabel2", "地区："};
  Label sLabel3{"sLabel3", "线路："};
  Label sLabel4{"sLabel4", "模式："};
  Label sLabel5{"sLabel5", "游戏名称："};
  Label sLabel6{"sLabel6", "线路区域："};
  Label sLabel7{"sLabel7", "游戏区服："};
  Label gamenameinfo{"gamenameinfo", "请选择游戏"};
  Label gameareainfo{"gameareainfo"};
  Label gameclassinfo{"gameclassinfo"};
  Button addgame{"addgame", "选择游戏"};
  ComboBox routetype{"routetype", {"全部游戏"}};
  // A game box and a button of the design that hold and run nothing here,
  // hidden: the engine disables com_game at link-up and enables both at
  // the user disconnect.
  ComboBox com_game{"com_game"};
  Button btn_zz{"btn_zz"};

  // Area and line choice.
  ComboBox AreaTxt2{"AreaTxt2"};
  ComboBox IPAddrTxt{"IPAddrTxt"};
  Edit linenametxt{"linenametxt"};
  Button linenamesearch{"linenamesearch", "搜索"};
  LineTree vt1{"vt1"};

  // Mode.
  RadioButton rb_pptp{"rb_pptp", "模式一"};
  RadioButton rb_lp2p{"rb_lp2p", "模式二"};
  RadioButton rb_mod3{"rb_mod3", "模式三"};
  RadioButton rb_mod4{"rb_mod4", "模式四"};
  // A mode this client does not offer: hidden and disabled.
  RadioButton rb_openvpn{"rb_openvpn", "OPENVPN"};
  CheckBox sCheckBox1{"sCheckBox1", "增强加密"};

  // Actions.
  Button btn_conn{"btn_conn", "启动加速"};
  Button btn_disconn{"btn_disconn", "停止加速"};
  Button btn_speed{"btn_speed", "批量测速"};
  Button cesu{"cesu", "单个测速"};
  // Diagnostics of the route steps, hidden from the user: install and
  // delete the chosen game's routes, list the adapters.
  Button btn_addroutes{"btn_addroutes", "加载路由表"};
  Button btn_delroutes{"btn_delroutes", "删除路由表"};
  Button btn_adapters{"btn_adapters", "查看网卡"};

  // Status.
  Label userlabel{"userlabel"};
  Label statuslabel{"statuslabel", "未连接"};
  Label localiplabel{"localiplabel"};
  Label protocollabel{"protocollabel", "连接方式:自动"};
  Label linelabel{"linelabel"};
  Label datalabel{"datalabel"};
  StatusBar StatusBar1{"StatusBar1", 2};

  // Pages and web panels.
  TabSheet sTabSheet1{"sTabSheet1", "游戏加速"};
  TabSheet sTabSheet2{"sTabSheet2", "综合应用"};
  PageControl sPageControl1{"sPageControl1", {&sTabSheet1, &sTabSheet2}};
  WebView web1{"web1"};
  WebView web2{"web2"};
  WebView web3{"web3"};

  // Tray icon.
  TrayIcon RzTrayIcon1{"RzTrayIcon1"};

  // Main menu mm1.
  MenuItem N2{"N2", "帐户管理"};
  MenuItem N11{"N11", "注册用户"};
  MenuItem N3{"N3", "充值续费"};
  MenuItem N4{"N4", "修改密码"};
  MenuItem N10{"N10", "登录查询", false};
  MenuItem H1{"H1", "使用帮助", false};
  MenuItem V1{"V1", "使用教程"};
  MenuItem A1{"A1", "常见问题"};
  MenuItem N12{"N12", "用户须知"};
  MenuItem N13{"N13", "新闻公告"};
  MenuItem N1{"N1", "关于"};
  MenuItem O1{"O1", "刷新线路"};
  MenuItem N14{"N14", "刷新线路"};
  MenuItem L2TPQ1{"L2TPQ1", "L2TP强制生效", false};
  MenuItem N15{"N15", "高级设置"};
  MenuItem onechangeline{"onechangeline", "一键换IP", false};
  MenuItem mm1{"mm1"};

  // Tray menu taskmenu1.
  MenuItem N9{"N9", "显示主界面"};
  MenuItem N7{"N7", "退出"};
  MenuItem N5{"N5", "连接", false};
  MenuItem N6{"N6", "断开", false};
  MenuItem N16{"N16", "高级设置"};
  MenuItem N8{"N8", "关于"};
  MenuItem taskmenu1{"taskmenu1"};

  // Pop-up menu of the line tree.
  MenuItem N17{"N17", "单个测速"};
  MenuItem N18{"N18", "启用连接"};
  MenuItem N19{"N19", "复制线路名称"};
  MenuItem linemenu{"linemenu"};

  // Timers, all disabled at start.
  Timer mainshow;
  Timer vercheck;
  Timer datecheck;
  Timer statuscheck;
  Timer Timer1;
  Timer Timer2;
  Timer dialupcheck;
  Timer dialupstatus;
  Timer rast12;
  Timer autodialstatus;
  Timer autochangeline;
  Timer onechangetime;

  // Key typed while the window itself has the focus (13 for Enter).
  std::function<void(char)> onKeyPress;
  void keyPress(char key) {
    if (onKeyPress) onKeyPress(key);
  }

  // The user pressed the close box (or the window manager asked the window
  // to close): the close may be refused, unlike close().
  std::function<void()> onCloseBox;
  void closeBox() {
    if (onCloseBox) onCloseBox();
  }

  // Every timer, for frontends and tests that walk them.
  std::vector<Timer*> timers();
};

}  // namespace zavik::ui
