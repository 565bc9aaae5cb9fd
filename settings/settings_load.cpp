// The dialog's creation: the stored settings into its controls and the
// session's mirrors, in five blocks that fail on their own.
#include "platform/platform.h"
#include "session/registry_key.h"
#include "session/registry_keys.h"
#include "settings/advanced_settings.h"
#include "settings/settings_keys.h"

namespace zavik::settings {

void AdvancedSettings::mirrorHotkey(const ui::SettingsForm& f) {
  session::SessionState& s = ctx_.session;
  s.shortcutkeycheck = onOff(f.shortcutkeycheck.checked());
  if (f.shortcutkeycheck.checked()) s.shortcutname = f.shortcutname.text();
  applyHotkey(f);
  s.shortcutdelcheck = onOff(f.shortcutdelcheck.checked());
}

void AdvancedSettings::mirrorLineChange(const ui::SettingsForm& f) {
  session::SessionState& s = ctx_.session;
  s.aclcheck = onOff(f.aclcheck.checked());
  if (f.aclcheck.checked()) s.acltime = f.acltime.text();
  s.acldelcheck = onOff(f.acldelcheck.checked());
}

void AdvancedSettings::mirrorRedial(const ui::SettingsForm& f) {
  session::SessionState& s = ctx_.session;
  s.redialcheck = onOff(f.redialcheck.checked());
  if (f.redialcheck.checked()) s.redialtime = f.redialtime.text();
}

void AdvancedSettings::mirrorOther(const ui::SettingsForm& f) {
  ctx_.session.taskmincheck = onOff(f.taskmincheck.checked());
  ctx_.session.stoplocalcheck = onOff(f.stoplocalcheck.checked());
}

void AdvancedSettings::FormCreate(ui::SettingsForm& f) {
  session::SessionState& s = ctx_.session;
  // Created when missing. A key that cannot be opened fails every block at
  // its first step.
  session::RegistryKey key(ctx_.platform, platform::Hive::CurrentUser, kUserKey);

  guarded("loading the DNS choice", [&] {
    s.selectdnsindex = key.readText("selectdnsindex");
    for (const DnsPreset& p : kDnsPresets) {
      if (p.index == kOwnDnsIndex || p.index != s.selectdnsindex) continue;
      (f.*p.radio).setChecked(true);
      s.selectdnsvalue = key.readText("selectdnsvalue");
      // A stored custom list is shown in its edit, so OK keeps it (the
      // design text would replace it).
      if (p.index == kCustomDnsIndex && !s.selectdnsvalue.empty()) f.dnsiptxt.setText(s.selectdnsvalue);
      return;
    }
    // Nothing stored, "1", or an index no button has: the machine's own servers.
    f.sRadioButton2.setChecked(true);
    s.selectdnsvalue.clear();
  });

  guarded("loading the hotkey", [&] {
    f.shortcutdelcheck.setChecked(key.readFlag("shortcutdelcheck"));
    f.shortcutkeycheck.setChecked(key.readFlag("shortcutkeycheck"));
    // A name the list does not hold selects nothing (and registers nothing).
    if (f.shortcutkeycheck.checked())
      f.shortcutname.setItemIndex(f.shortcutname.indexOf(key.readText("shortcutname")));
    mirrorHotkey(f);
  });

  guarded("loading the automatic line change", [&] {
    f.acldelcheck.setChecked(key.readFlag("acldelcheck"));
    f.aclcheck.setChecked(key.readFlag("aclcheck"));
    if (f.aclcheck.checked()) f.acltime.setText(key.readText("acltime"));
    mirrorLineChange(f);
  });

  guarded("loading the redial", [&] {
    f.redialcheck.setChecked(key.readFlag("redialcheck"));
    if (f.redialcheck.checked()) f.redialtime.setText(key.readText("redialtime"));
    mirrorRedial(f);
  });

  guarded("loading the other choices", [&] {
    f.stoplocalcheck.setChecked(key.readFlag("stoplocalcheck"));
    // Minimising is on until the user has chosen.
    f.taskmincheck.setChecked(key.exists("taskmincheck") ? key.readFlag("taskmincheck") : true);
    mirrorOther(f);
  });
}

}  // namespace zavik::settings
