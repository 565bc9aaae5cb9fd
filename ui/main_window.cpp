#include "ui/main_window.h"

namespace zavik::ui {

MainWindow::MainWindow(platform::EventLoop& loop)
    : Window("Tfrmmain", "Zavik网游加速器 v2.8"),
      mainshow("mainshow", loop, 100),
      vercheck("vercheck", loop, 15000),
      datecheck("datecheck", loop, 900000),
      statuscheck("statuscheck", loop, 218000),
      Timer1("Timer1", loop, 2000),
      Timer2("Timer2", loop, 1000),
      dialupcheck("dialupcheck", loop, 17000),
      dialupstatus("dialupstatus", loop, 1000),
      rast12("rast12", loop, 4000),
      autodialstatus("autodialstatus", loop, 20000),
      autochangeline("autochangeline", loop, 30000),
      onechangetime("onechangetime", loop, 15000) {
  N2.items = {&N11, &N3, &N4, &N10};
  H1.items = {&V1, &A1, &N12, &N13, &N1};
  O1.items = {&N14, &L2TPQ1, &N15, &onechangeline};
  mm1.items = {&N2, &H1, &O1};
  taskmenu1.items = {&N9, &N7, &N5, &N6, &N16, &N8};
  linemenu.items = {&N17, &N18, &N19};
  for (Button* b : {&btn_addroutes, &btn_delroutes, &btn_adapters}) b->setVisible(false);
  // The route-list selector is chosen through the game picker, never by hand.
  // Its design item "全部游戏" is selected from the start: an account without
  // game routes never gets its list, and a selector without a selection would
  // steer as for one game with no routes (a link that carries nothing).
  routetype.setVisible(false);
  routetype.setItemIndex(0);
  for (RadioButton* rb : {&rb_pptp, &rb_lp2p, &rb_mod3, &rb_mod4, &rb_openvpn})
    rb->setGroup({&rb_pptp, &rb_lp2p, &rb_mod3, &rb_mod4, &rb_openvpn});
  // Nothing to stop before a connect.
  btn_disconn.setEnabled(false);
  // Mode 1 is the default; modes 3 and 4 are shown but cannot be chosen.
  rb_pptp.setChecked(true);
  rb_mod3.setEnabled(false);
  rb_mod4.setEnabled(false);
  rb_openvpn.setVisible(false);
  rb_openvpn.setEnabled(false);
  rb_pptp.setHint("模式一：最常用的连接方式，连接速度快而稳定，适合大部分网络");
  rb_lp2p.setHint("模式二：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络");
  com_game.setVisible(false);
  btn_zz.setVisible(false);
  // The active tab shows the first of the two tab images, the other the second.
  sTabSheet1.setImageIndex(0);
  sTabSheet2.setImageIndex(1);
}

std::vector<Timer*> MainWindow::timers() {
  return {&mainshow, &vercheck,     &datecheck, &statuscheck,    &Timer1,         &Timer2,
          &dialupcheck, &dialupstatus, &rast12, &autodialstatus, &autochangeline, &onechangetime};
}

}  // namespace zavik::ui
