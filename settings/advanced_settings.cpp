#include "settings/advanced_settings.h"

#include <initializer_list>

#include "settings/settings_keys.h"
#include "settings/settings_texts.h"

namespace zavik::settings {

void AdvancedSettings::attach() {
  ctx_.main.N15.onClick = [this] { showSettings(); };
  ctx_.main.N16.onClick = [this] { showSettings(); };
}

void AdvancedSettings::detach() {
  ctx_.main.N15.onClick = nullptr;
  ctx_.main.N16.onClick = nullptr;
}

void AdvancedSettings::windowCreated(ui::Window& window) {
  if (auto* form = dynamic_cast<ui::SettingsForm*>(&window)) FormCreate(*form);
}

void AdvancedSettings::showSettings() {
  ui::SettingsForm form;
  FormCreate(form);
  prepare(form);
  frmunit7_ = &form;
  ctx_.ui.showModal(form);
  frmunit7_ = nullptr;
}

void AdvancedSettings::prepare(ui::SettingsForm& f) {
  setSettingsTexts(ctx_, f);
  // The line-change groups only where the service allows line changes;
  // their stored values are loaded and act all the same.
  const bool lineChanges = ctx_.session.changeipswitch == "2";
  f.sGroupBox1.setVisible(lineChanges);
  f.sGroupBox2.setVisible(lineChanges);
  // Without global hotkeys the group says so and its box cannot be ticked;
  // it keeps the stored choice for a desktop that has them.
  f.hotkeyunavailable.setVisible(!hotkeysAvailable());
  // While a link is up only the DNS choice may change.
  const bool idle = !ctx_.session.connected;
  for (ui::Control* c : std::initializer_list<ui::Control*>{
           &f.shortcutkeycheck, &f.shortcutname, &f.shortcutdelcheck, &f.hotkeyunavailable, &f.aclcheck, &f.sLabel1,
           &f.acltime, &f.sLabel2, &f.acldelcheck, &f.redialcheck, &f.sLabel3, &f.redialtime, &f.sLabel4,
           &f.stoplocalcheck, &f.taskmincheck})
    c->setEnabled(idle);
  if (!hotkeysAvailable()) f.shortcutkeycheck.setEnabled(false);
  f.sButton1.onClick = [this, &f] { sButton1Click(f); };
  f.sButton2.onClick = [this, &f] { sButton2Click(f); };
}

void AdvancedSettings::sButton2Click(ui::SettingsForm& f) { f.close(); }

void AdvancedSettings::applyHotkey(const ui::SettingsForm& f) {
  if (!f.shortcutkeycheck.checked()) {
    if (hooks_.release) hooks_.release();
    return;
  }
  if (const auto code = hotkeyCode(f.shortcutname.text()); code && hooks_.setHotKey) hooks_.setHotKey(*code);
}

void AdvancedSettings::warn(std::string_view zh, std::string_view en) {
  ctx_.message(ctx_.tr(zh, en), ui::MsgIcon::Warning);
}

void AdvancedSettings::guarded(std::string_view what, const std::function<void()>& block) {
  ctx_.guarded("settings", what, block);
}

}  // namespace zavik::settings
