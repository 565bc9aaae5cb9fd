/*
 * Puts the settings window in its starting state: the first hotkey is selected, the no-hotkey
 * label is hidden, the six DNS buttons form one exclusive group with the default-DNS button
 * checked, and fixed hints are set.
 */
#include "ui/forms.h"

namespace zavik::ui {

SettingsForm::SettingsForm() : Window("TForm7", "设置") {
  shortcutname.setItemIndex(0);  // "F6"
  hotkeyunavailable.setVisible(false);
  const std::vector<RadioButton*> dns{&sRadioButton2, &sRadioButton3, &sRadioButton7,
                                      &sRadioButton4, &sRadioButton5, &sRadioButton6};
  // Each button gets the same list, itself included, and setChecked skips itself when unchecking
  // the rest.
  for (RadioButton* r : dns) r->setGroup(dns);
  sRadioButton2.setChecked(true);
  // The hints are the same in every language.
  stoplocalcheck.setHint(
      "说明：\r1、当断开或无连接状态时，本机不能访问外网，仅能连接列表中的线路，当连接线路成功后才能访问外网"
      "\r2、当你在远程电脑或VPS上使用时，启用此功能可能会导致你无法远程连接你的电脑或VPS"
      "\r3、软件关闭后会自动恢复本地IP网络");
  sRadioButton5.setHint("此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全");
  dnsiptxt.setHint("输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开");
}

}  // namespace zavik::ui
