// The settings dialog's creation and show: what the store loads into the
// dialog and the session's mirrors, block by block, and how the dialog
// looks for the service's switch, a link that is up and the language.
#include <gtest/gtest.h>

#include "i18n/traditional.h"
#include "settings/settings_fixture.h"

namespace zavik::settings {
namespace {

using testing::SettingsTest;

TEST_F(SettingsTest, EmptyRegistryLoadsTheFirstRunDefaults) {
  ui::SettingsForm form;
  // Called directly, without showing the dialog, so only the load from the store is tested.
  advanced.windowCreated(form);
  // Mirrors use "2" for a ticked box and "1" for an unticked one; with an empty store only the
  // minimise choice starts ticked.
  EXPECT_EQ(session.shortcutkeycheck, "1");
  EXPECT_EQ(session.shortcutdelcheck, "1");
  EXPECT_EQ(session.aclcheck, "1");
  EXPECT_EQ(session.acldelcheck, "1");
  EXPECT_EQ(session.redialcheck, "1");
  EXPECT_EQ(session.stoplocalcheck, "1");
  EXPECT_EQ(session.taskmincheck, "2");
  EXPECT_EQ(session.selectdnsindex, "");
  EXPECT_EQ(session.selectdnsvalue, "");
  // The intervals are mirrored only while their feature is on.
  EXPECT_EQ(session.acltime, "");
  EXPECT_EQ(session.redialtime, "");
  EXPECT_TRUE(form.sRadioButton2.checked());
  EXPECT_TRUE(form.taskmincheck.checked());
  // The interval boxes show their first-run values even though the mirrors stay empty while their
  // features are off.
  EXPECT_EQ(form.acltime.text(), "180");
  EXPECT_EQ(form.redialtime.text(), "30");
  EXPECT_EQ(form.shortcutname.text(), "F6");
  // The hotkey is off by default, so loading releases it and registers nothing.
  EXPECT_EQ(hotkeyCalls, std::vector<std::string>{"release"});
  // The key is there for the next writes.
  EXPECT_TRUE(sim.registry.keyExists(platform::Hive::CurrentUser, kUserKey));
}

TEST_F(SettingsTest, StoredChoicesLoadIntoTheDialogAndTheMirrors) {
  storeFlag("shortcutkeycheck", true);
  storeText("shortcutname", "END");
  storeFlag("shortcutdelcheck", true);
  storeFlag("aclcheck", true);
  storeText("acltime", "240");
  storeFlag("acldelcheck", true);
  storeFlag("redialcheck", true);
  storeText("redialtime", "45");
  storeFlag("stoplocalcheck", true);
  storeFlag("taskmincheck", false);
  storeText("selectdnsindex", "3");
  storeText("selectdnsvalue", "223.5.5.5,223.6.6.6");
  ui::SettingsForm form;
  advanced.windowCreated(form);
  // A ticked hotkey with the name END registers virtual-key code 35 once, with no release before
  // it.
  EXPECT_EQ(hotkeyCalls, std::vector<std::string>{"set 35"});
  EXPECT_EQ(session.shortcutkeycheck, "2");
  EXPECT_EQ(session.shortcutname, "END");
  EXPECT_EQ(session.shortcutdelcheck, "2");
  EXPECT_EQ(session.aclcheck, "2");
  EXPECT_EQ(session.acltime, "240");
  EXPECT_EQ(session.acldelcheck, "2");
  EXPECT_EQ(session.redialcheck, "2");
  EXPECT_EQ(session.redialtime, "45");
  EXPECT_EQ(session.stoplocalcheck, "2");
  // A stored false comes out as "1", not as an empty mirror.
  EXPECT_EQ(session.taskmincheck, "1");
  EXPECT_EQ(session.selectdnsindex, "3");
  EXPECT_EQ(session.selectdnsvalue, "223.5.5.5,223.6.6.6");
  // Stored DNS index 3 selects sRadioButton7 in place of the default-DNS button.
  EXPECT_TRUE(form.sRadioButton7.checked());
  EXPECT_FALSE(form.sRadioButton2.checked());
  EXPECT_EQ(form.acltime.text(), "240");
  EXPECT_EQ(form.redialtime.text(), "45");
}

// The key name picks the virtual-key code; a name outside the list selects
// nothing in the combo and registers nothing. Stored names of a disabled
// hotkey are not read.
TEST_F(SettingsTest, HotkeyNameChoosesTheRegisteredKey) {
  struct Case {
    bool enabled;
    const char* name;
    const char* shown;
    std::vector<std::string> calls;
  } cases[] = {
      {true, "F6", "F6", {"set 117"}},   {true, "F12", "F12", {"set 123"}}, {true, "HOME", "HOME", {"set 36"}},
      {true, "F5", "", {}},              {true, "end", "", {}},             {true, "", "", {}},
      {false, "F9", "F6", {"release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One rig serves every case, so only the recorded hotkey calls are cleared; each case
    // overwrites both stored values.
    hotkeyCalls.clear();
    storeFlag("shortcutkeycheck", c.enabled);
    storeText("shortcutname", c.name);
    ui::SettingsForm form;
    advanced.windowCreated(form);
    EXPECT_EQ(form.shortcutname.text(), c.shown);
    EXPECT_EQ(hotkeyCalls, c.calls);
  }
}

// A registry value of another type than expected ends its own block where
// it is read; the other blocks load as usual.
TEST_F(SettingsTest, WrongTypeSkipsOnlyTheRestOfItsBlock) {
  struct Case {
    const char* name;
    std::function<void(testing::SettingsRig&)> store;
    std::function<void(const session::SessionState&, const ui::SettingsForm&, const std::vector<std::string>&)> check;
  } cases[] = {
      {"DNS index as a number",
       [](testing::SettingsRig& t) {
         t.storeFlag("selectdnsindex", true);
         t.storeText("selectdnsvalue", "8.8.8.8,8.8.4.4");
       },
       [](const session::SessionState& s, const ui::SettingsForm& f, const std::vector<std::string>&) {
         EXPECT_EQ(s.selectdnsvalue, "");
         EXPECT_TRUE(f.sRadioButton2.checked());
         // The DNS block stops at the index, yet the minimise block still loads its default.
         EXPECT_EQ(s.taskmincheck, "2");
       }},
      {"hotkey's cleaning choice as text",
       [](testing::SettingsRig& t) {
         t.storeText("shortcutdelcheck", "1");
         t.storeFlag("shortcutkeycheck", true);
         t.storeFlag("aclcheck", true);
         t.storeText("acltime", "90");
       },
       [](const session::SessionState& s, const ui::SettingsForm& f, const std::vector<std::string>& calls) {
         EXPECT_EQ(s.shortcutkeycheck, "");
         EXPECT_EQ(s.shortcutdelcheck, "");
         EXPECT_FALSE(f.shortcutkeycheck.checked());
         // The hotkey block stops before the hotkey is set or released, so no call is made at all,
         // while the change block loads normally.
         EXPECT_TRUE(calls.empty());
         EXPECT_EQ(s.aclcheck, "2");
         EXPECT_EQ(s.acltime, "90");
       }},
      {"change interval as a number",
       [](testing::SettingsRig& t) {
         t.storeFlag("acldelcheck", true);
         t.storeFlag("aclcheck", true);
         t.storeFlag("acltime", true);
         t.storeFlag("redialcheck", true);
         t.storeText("redialtime", "45");
       },
       [](const session::SessionState& s, const ui::SettingsForm& f, const std::vector<std::string>& calls) {
         // The boxes read before the failure keep what they read.
         EXPECT_TRUE(f.acldelcheck.checked());
         EXPECT_TRUE(f.aclcheck.checked());
         // The interval box keeps its first-run 180, and neither mirror of this block is written,
         // though both boxes are ticked.
         EXPECT_EQ(f.acltime.text(), "180");
         EXPECT_EQ(s.aclcheck, "");
         EXPECT_EQ(s.acldelcheck, "");
         EXPECT_EQ(s.redialcheck, "2");
         EXPECT_EQ(s.redialtime, "45");
         // The hotkey, stored nowhere here, loads as off and is released.
         EXPECT_EQ(calls, std::vector<std::string>{"release"});
       }},
      {"minimise choice as text",
       [](testing::SettingsRig& t) {
         t.storeFlag("stoplocalcheck", true);
         t.storeText("taskmincheck", "true");
       },
       [](const session::SessionState& s, const ui::SettingsForm& f, const std::vector<std::string>&) {
         EXPECT_TRUE(f.stoplocalcheck.checked());
         EXPECT_EQ(s.stoplocalcheck, "");
         EXPECT_EQ(s.taskmincheck, "");
         // The redial block still loads its unticked default although the minimise block stopped.
         EXPECT_EQ(s.redialcheck, "1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig per case, since a block that stops part-way leaves boxes and mirrors partly
    // filled.
    testing::SettingsRig t;
    c.store(t);
    ui::SettingsForm form;
    t.advanced.windowCreated(form);
    c.check(t.session, form, t.hotkeyCalls);
    // Each wrong type leaves at least one log entry.
    EXPECT_FALSE(t.sim.log.entries().empty());
  }
}

TEST_F(SettingsTest, LineChangeGroupsFollowTheServiceSwitch) {
  storeFlag("shortcutkeycheck", true);
  storeText("shortcutname", "F8");
  for (const char* sw : {"2", "1", ""}) {
    SCOPED_TRACE(sw);
    session.changeipswitch = sw;
    hotkeyCalls.clear();
    bool groupsShown = false;
    openSettings([&](ui::SettingsForm& f) {
      // Groups 1 and 2 must both be visible; groups 3 and 5 show whatever the switch says.
      groupsShown = f.sGroupBox1.visible() && f.sGroupBox2.visible();
      EXPECT_TRUE(f.sGroupBox3.visible());
      EXPECT_TRUE(f.sGroupBox5.visible());
    });
    // Only the exact switch value "2" shows them; "1" and the empty value hide both.
    EXPECT_EQ(groupsShown, std::string(sw) == "2");
    // Hidden or not, the stored hotkey still loads and acts.
    EXPECT_EQ(hotkeyCalls, std::vector<std::string>{"set 119"});
    EXPECT_EQ(session.shortcutkeycheck, "2");
  }
}

TEST_F(SettingsTest, OnlyTheDnsGroupIsUsableWhileConnected) {
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected);
    session.connected = connected;
    openSettings([&](ui::SettingsForm& f) {
      // While the link is up the hotkey, change, redial and minimise controls are greyed out.
      for (const ui::Control* c : std::initializer_list<const ui::Control*>{
               &f.shortcutkeycheck, &f.shortcutname, &f.shortcutdelcheck, &f.aclcheck, &f.sLabel1, &f.acltime,
               &f.sLabel2, &f.acldelcheck, &f.redialcheck, &f.sLabel3, &f.redialtime, &f.sLabel4,
               &f.stoplocalcheck, &f.taskmincheck})
        EXPECT_EQ(c->enabled(), !connected) << c->name();
      // The DNS choices, the DNS text box and both buttons stay usable either way.
      for (const ui::Control* c : std::initializer_list<const ui::Control*>{
               &f.sRadioButton2, &f.sRadioButton3, &f.sRadioButton7, &f.sRadioButton4, &f.sRadioButton5,
               &f.sRadioButton6, &f.dnsiptxt, &f.sButton1, &f.sButton2})
        EXPECT_TRUE(c->enabled()) << c->name();
    });
  }
}

TEST_F(SettingsTest, TextsFollowTheLanguage) {
  using i18n::totraditional;
  struct Case {
    int lang;
    std::string caption, interval, ok, clean, own;
  } cases[] = {
      {0, "高级设置", "时间间隔为：", "确认", "换IP时自动清理IE缓存和Cookies", "设置默认DNS设置"},
      {1, "高级设置", "时间间隔为：", "确认", "换IP时自动清理IE缓存和Cookies", "设置默认DNS设置"},
      {2, "Advanced settings", "Interval:", "OK", "Auto clean  IE cache and Cookies when change ip",
       "set default DNS settings"},
      // The interval label's Traditional form keeps an ASCII colon.
      {3, totraditional("高级设置"), totraditional("时间间隔为:"), totraditional("确认"),
       totraditional("换IP时自动清理IE缓存和Cookies"), totraditional("设置默认DNS设置")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    session.langmode = c.lang;
    openSettings([&](ui::SettingsForm& f) {
      EXPECT_EQ(f.caption(), c.caption);
      EXPECT_EQ(f.sLabel1.caption(), c.interval);
      EXPECT_EQ(f.sButton1.caption(), c.ok);
      EXPECT_EQ(f.acldelcheck.caption(), c.clean);
      EXPECT_EQ(f.shortcutdelcheck.caption(), c.clean);
      EXPECT_EQ(f.sRadioButton2.caption(), c.own);
      // Hints are not translated.
      EXPECT_EQ(f.dnsiptxt.hint(), "输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开");
    });
  }
}

// Without global hotkeys the group says so; the box cannot be ticked and its
// stored choice is kept.
TEST_F(SettingsTest, UnavailableHotkeysAreNamedAndTheChoiceKept) {
  storeFlag("shortcutkeycheck", true);
  storeText("shortcutname", "F7");
  for (bool available : {true, false}) {
    SCOPED_TRACE(available);
    // The rig's hook reports whether global hotkeys are available.
    hotkeysHere = available;
    for (int lang : {1, 2, 3}) {
      session.langmode = lang;
      openSettings([&](ui::SettingsForm& f) {
        EXPECT_EQ(f.hotkeyunavailable.visible(), !available);
        EXPECT_FALSE(f.hotkeyunavailable.caption().empty());
        // Without hotkeys the box cannot be changed but still shows the stored tick.
        EXPECT_EQ(f.shortcutkeycheck.enabled(), available);
        EXPECT_TRUE(f.shortcutkeycheck.checked());
        // Confirming writes the settings back; the stored flag and name still hold afterwards, so
        // the disabled box does not clear the choice.
        f.sButton1.click();
      });
      EXPECT_EQ(storedFlag("shortcutkeycheck"), true);
      EXPECT_EQ(storedText("shortcutname"), "F7");
    }
  }
  session.langmode = 2;
  hotkeysHere = false;
  openSettings([](ui::SettingsForm& f) {
    EXPECT_EQ(f.hotkeyunavailable.caption(), "Global hotkeys are not available on this system");
  });
}

}  // namespace
}  // namespace zavik::settings
