/*
 * Sets the settings dialog's captions in the session's language. Most captions pass a Simplified
 * Chinese and English pair through the context's tr. The two interval labels instead take a
 * Traditional form, converted from an ASCII-colon variant, when langmode is 3. Text pairs are
 * reused where two controls show the same words.
 */
#include "settings/settings_texts.h"

#include <string_view>

#include "i18n/traditional.h"

namespace zavik::settings {
namespace {

struct Text {
  std::string_view zh, en;
};

// The two interval labels end in a full-width colon in Simplified Chinese;
// their Traditional form is made from the same words with an ASCII colon.
std::string intervalLabel(const Context& ctx, Text text, std::string_view traditionalFrom) {
  // In mode 3 both given texts are ignored and the ASCII-colon variant is converted instead, so
  // the label is built from 时间间隔为: rather than the full-width 时间间隔为：.
  if (ctx.session.langmode == 3) return i18n::totraditional(traditionalFrom);
  return ctx.tr(text.zh, text.en);
}

}  // namespace

void setSettingsTexts(const Context& ctx, ui::SettingsForm& f) {
  // Unpacks a Text pair into ctx.tr, so each caption below is one braced pair at its call.
  auto tr = [&ctx](Text t) { return ctx.tr(t.zh, t.en); };
  // The clean and seconds pairs each serve two controls: acldelcheck and shortcutdelcheck, and
  // sLabel2 and sLabel4.
  const Text clean{"换IP时自动清理IE缓存和Cookies", "Auto clean  IE cache and Cookies when change ip"};
  const Text seconds{"秒", "seconds"};
  f.setCaption(tr({"高级设置", "Advanced settings"}));
  f.sGroupBox1.setCaption(tr({"自动换IP", "Auto Change IP setting"}));
  f.aclcheck.setCaption(tr({"启用自动换IP", "Enable Auto Change IP"}));
  f.sLabel1.setCaption(intervalLabel(ctx, {"时间间隔为：", "Interval:"}, "时间间隔为:"));
  f.sLabel2.setCaption(tr(seconds));
  f.acldelcheck.setCaption(tr(clean));
  f.sGroupBox2.setCaption(tr({"手工换IP热键设置", "Change Line Hotkey setting"}));
  f.shortcutkeycheck.setCaption(tr({"启用手工换IP热键", "Enable Hotkey"}));
  f.shortcutdelcheck.setCaption(tr(clean));
  f.hotkeyunavailable.setCaption(tr({"本机不支持全局热键，热键不会生效", "Global hotkeys are not available on this system"}));
  f.sGroupBox3.setCaption(tr({"自动断线设定", "Auto Redial"}));
  f.redialcheck.setCaption(tr({"启用断线自动重拨", "Enable auto redial"}));
  f.sLabel3.setCaption(intervalLabel(ctx, {"重拨间隔时间：", "redial interval:"}, "重拨间隔时间:"));
  f.sLabel4.setCaption(tr(seconds));
  f.sGroupBox4.setCaption(tr({"其它", "Other"}));
  f.stoplocalcheck.setCaption(
      tr({"断线状态时自动禁止本地网络(掉线断网)", "Automatically disable local networks when disconnected"}));
  f.taskmincheck.setCaption(tr({"连接成功后最小化到任务栏", "Minimized to the tray After successful"}));
  f.sGroupBox5.setCaption(tr({"DNS设置", "DNS Settings"}));
  f.sRadioButton2.setCaption(tr({"设置默认DNS设置", "set default DNS settings"}));
  // These captions spell out the same server lists as kDnsPresets; changing a preset's servers
  // needs its caption changed to match.
  f.sRadioButton3.setCaption(tr({"设置为GoogleDNS(8.8.8.8,8.8.4.4)", "Set to GoogleDNS(8.8.8.8,8.8.4.4)"}));
  f.sRadioButton4.setCaption(
      tr({"设置为OpenDNS(208.67.222.222,208.67.220.220)", "Set to OpenDNS(208.67.222.222,208.67.220.220)"}));
  f.sRadioButton5.setCaption(tr({"设置为安全DNS(114.114.114.119,114.114.115.119)",
                                 "Set to security DNS(114.114.114.119,114.114.115.119)"}));
  f.sRadioButton7.setCaption(tr({"设置为阿里DNS(223.5.5.5,223.6.6.6)", "Set to Ali DNS(223.5.5.5,223.6.6.6)"}));
  f.sRadioButton6.setCaption(tr({"手工设置为:", "Custom setting:"}));
  f.sButton1.setCaption(tr({"确认", "OK"}));
  f.sButton2.setCaption(tr({"取消", "Cancel"}));
}

}  // namespace zavik::settings
