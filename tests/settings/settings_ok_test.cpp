// The settings dialog's OK and Cancel: the DNS choice, the interval checks
// and their messages, what is stored, and what reaches the mirrors, the
// hotkey and the machine's DNS values.
#include <gtest/gtest.h>

#include "i18n/traditional.h"
#include "settings/settings_fixture.h"

namespace zavik::settings {
namespace {

using testing::SettingsTest;

struct Validation {
  const char* name;
  bool acl, redial;
  const char* acltime;
  const char* redialtime;
  const char* message;  // empty: accepted
};

// Both intervals are checked whatever their boxes say; the first failure
// shows its message, keeps the dialog open and stores nothing after the DNS
// choice.
TEST_F(SettingsTest, IntervalsAreCheckedInOrderBeforeAnythingIsStored) {
  const Validation cases[] = {
      {"change 29", true, false, "29", "30", "间隔时间不能小于30秒"},
      {"change 30", true, false, "30", "30", ""},
      {"change 30 while off", false, false, "30", "15", ""},
      {"change -5", false, false, "-5", "30", "间隔时间不能小于30秒"},
      {"redial 14", false, true, "180", "14", "自动重拨间隔时间不能小于15秒"},
      {"redial 15", false, true, "180", "15", ""},
      {"empty change interval", false, false, "", "30", "间隔时间不能为空"},
      {"empty redial interval, redial off", false, false, "180", "", "自动重拨间隔时间不能为空"},
      {"both features", true, true, "180", "30", "自动换IP和自动重拨不能同时启用"},
      {"both features and an empty interval", true, true, "", "30", "自动换IP和自动重拨不能同时启用"},
      {"change interval not a number", true, false, "3O", "30", "间隔时间必须是整数秒数"},
      {"change interval with a unit", false, false, "60s", "30", "间隔时间必须是整数秒数"},
      // Intervals a timer cannot take: longer than about 24 days in milliseconds.
      {"change interval at the timer's longest", true, false, "2147473", "30", ""},
      {"change interval beyond the timer's longest", true, false, "2147474", "30", "间隔时间不能大于2147473秒"},
      {"change interval beyond 32 bits", false, false, "99999999999", "30", "间隔时间不能大于2147473秒"},
      {"change interval below 32 bits", false, false, "-99999999999", "30", "间隔时间不能小于30秒"},
      {"redial interval at the timer's longest", false, true, "180", "2147483", ""},
      {"redial interval of 3000000 s", false, true, "180", "3000000", "自动重拨间隔时间不能大于2147483秒"},
      {"redial interval beyond 64 bits", false, false, "180", "+123456789012345678901234", "自动重拨间隔时间不能大于2147483秒"},
      {"redial interval not a number", false, true, "180", "1.5", "自动重拨间隔时间必须是整数秒数"},
      {"bad change interval before a short redial one", false, false, "x", "3", "间隔时间必须是整数秒数"},
  };
  for (const Validation& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SettingsRig t;
    bool closedByOk = false;
    t.openSettings([&](ui::SettingsForm& f) {
      if (c.acl) f.aclcheck.click();
      if (c.redial) f.redialcheck.click();
      f.acltime.setText(c.acltime);
      f.redialtime.setText(c.redialtime);
      f.sRadioButton3.click();
      f.sButton1.click();
      closedByOk = f.closed();
    });
    const bool accepted = std::string(c.message).empty();
    EXPECT_EQ(closedByOk, accepted);
    EXPECT_EQ(t.messages(), accepted ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    if (!accepted) {
      ASSERT_FALSE(t.sim.ui.messages.empty());
      EXPECT_EQ(t.sim.ui.messages[0].icon, ui::MsgIcon::Warning);
    }
    // The DNS choice is stored either way.
    EXPECT_EQ(t.storedText("selectdnsindex"), "2");
    EXPECT_EQ(t.storedText("selectdnsvalue"), "8.8.8.8,8.8.4.4");
    EXPECT_EQ(t.session.selectdnsvalue, "8.8.8.8,8.8.4.4");
    // The rest only when accepted.
    for (const char* name : {"shortcutkeycheck", "aclcheck", "acltime", "redialcheck", "redialtime", "taskmincheck"})
      EXPECT_EQ(t.stored(name).has_value(), accepted) << name;
    if (accepted) {
      EXPECT_EQ(t.storedText("acltime"), c.acltime);
      EXPECT_EQ(t.storedText("redialtime"), c.redialtime);
      EXPECT_EQ(t.storedFlag("aclcheck"), c.acl);
      EXPECT_EQ(t.storedFlag("redialcheck"), c.redial);
      EXPECT_EQ(t.session.aclcheck, c.acl ? "2" : "1");
      EXPECT_EQ(t.session.redialcheck, c.redial ? "2" : "1");
    } else {
      // The mirrors keep what the dialog's creation loaded.
      EXPECT_EQ(t.session.aclcheck, "1");
      EXPECT_EQ(t.session.redialcheck, "1");
    }
  }
}

TEST_F(SettingsTest, MessagesFollowTheLanguage) {
  const struct {
    int lang;
    std::string badDnsList, bothFeatures, notANumber, tooLong;
  } cases[] = {
      {2, "DNS IP is not valid: enter one or two IPv4 addresses separated by a comma",
       "Auto redial and Auto Change IP cannot simultaneously enabled",
       "auto redial Interval must be a whole number of seconds",
       "auto redial Interval Time cannot be more than 2147483 seconds"},
      {3, i18n::totraditional("DNS IP格式不正确，请输入一个或两个IPv4地址，用逗号分开"),
       i18n::totraditional("自动换IP和自动重拨不能同时启用"), i18n::totraditional("自动重拨间隔时间必须是整数秒数"),
       i18n::totraditional("自动重拨间隔时间不能大于") + "2147483" + i18n::totraditional("秒")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    testing::SettingsRig t;
    t.session.langmode = c.lang;
    t.openSettings([](ui::SettingsForm& f) {
      f.sRadioButton6.click();
      f.dnsiptxt.setText("8.8.8.8/24");
      f.sButton1.click();
      f.sRadioButton2.click();
      f.aclcheck.click();
      f.redialcheck.click();
      f.sButton1.click();
      f.aclcheck.click();
      f.redialtime.setText("half a minute");
      f.sButton1.click();
      f.redialtime.setText("3000000");
      f.sButton1.click();
    });
    EXPECT_EQ(t.messages(), (std::vector<std::string>{c.badDnsList, c.bothFeatures, c.notANumber, c.tooLong}));
    EXPECT_EQ(t.sim.ui.messages[0].caption, t.ctx.applicationTitle);
  }
}

// A stored custom list opens in its edit, so OK keeps it; the design text
// shows only where no custom list is stored.
TEST_F(SettingsTest, AStoredCustomListOpensInItsEditAndOkKeepsIt) {
  constexpr const char* kDesign = "202.96.128.86,202.96.134.33";
  const struct Case {
    const char *index, *value, *shown, *kept;
  } cases[] = {
      {"6", "1.0.0.1,9.9.9.9", "1.0.0.1,9.9.9.9", "1.0.0.1,9.9.9.9"},
      {"6", "", kDesign, kDesign},
      {"3", "223.5.5.5,223.6.6.6", kDesign, "223.5.5.5,223.6.6.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " " + c.value);
    testing::SettingsRig t;
    t.storeText("selectdnsindex", c.index);
    t.storeText("selectdnsvalue", c.value);
    t.openSettings([&](ui::SettingsForm& f) {
      EXPECT_EQ(f.dnsiptxt.text(), c.shown);
      f.sButton1.click();
    });
    EXPECT_EQ(t.storedText("selectdnsindex"), c.index);
    EXPECT_EQ(t.storedText("selectdnsvalue"), c.kept);
    EXPECT_EQ(t.session.selectdnsvalue, c.kept);
  }
}

// The custom list is one or two IPv4 addresses separated by a comma; any
// other list is refused at OK with its message, and nothing is stored.
TEST_F(SettingsTest, TheCustomListIsCheckedAtOk) {
  constexpr const char* kNotValid = "DNS IP格式不正确，请输入一个或两个IPv4地址，用逗号分开";
  const struct Case {
    const char* typed;
    const char* stored;  // the list stored when accepted
    const char* message;
  } cases[] = {
      {"8.8.4.4", "8.8.4.4", ""},
      {" 1.1.1.1 , 9.9.9.9 ", "1.1.1.1,9.9.9.9", ""},
      {"0.0.0.0,255.255.255.255", "0.0.0.0,255.255.255.255", ""},
      {"", "", "DNS IP不能为空"},
      {"8.8.8.8,8.8.4.4,1.1.1.1", "", kNotValid},
      {"8.8.8", "", kNotValid},
      {"256.1.1.1", "", kNotValid},
      {"08.8.8.8", "", kNotValid},
      {"+8.8.8.8", "", kNotValid},
      {"8.8.8.8,", "", kNotValid},
      {"8.8.8.8;8.8.4.4", "", kNotValid},
      {"8.8.8.8 8.8.4.4", "", kNotValid},
      {"dns.google", "", kNotValid},
      {"2001:4860:4860::8888", "", kNotValid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    testing::SettingsRig t;
    t.storeText("selectdnsindex", "4");
    t.storeText("selectdnsvalue", "208.67.222.222,208.67.220.220");
    bool closed = false;
    t.openSettings([&](ui::SettingsForm& f) {
      f.sRadioButton6.click();
      f.dnsiptxt.setText(c.typed);
      f.aclcheck.click();
      f.sButton1.click();
      closed = f.closed();
    });
    const bool accepted = std::string(c.message).empty();
    EXPECT_EQ(closed, accepted);
    EXPECT_EQ(t.messages(), accepted ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(t.storedText("selectdnsindex"), accepted ? "6" : "4");
    const std::string list = accepted ? c.stored : "208.67.222.222,208.67.220.220";
    EXPECT_EQ(t.storedText("selectdnsvalue"), list);
    EXPECT_EQ(t.session.selectdnsvalue, list);
    EXPECT_EQ(t.stored("aclcheck").has_value(), accepted);
  }
}

// Back to the machine's own servers while the client's list is in force:
// the local adapter (Wi-Fi, whose default route sorts first) gets its own
// servers back at once; the link's teardown then changes nothing more.
TEST_F(SettingsTest, OwnDnsWhileOverriddenPutsTheLocalServersBackAtOnce) {
  constexpr const char* kWifi = "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}";
  struct Case {
    const char* name;
    bool dhcp;
    const char* own;
  } cases[] = {{"static list", false, "10.20.0.1,10.20.0.2"}, {"DHCP servers", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SettingsRig t;
    testing::furnishHomeMachine(t.sim.iptables);
    if (c.dhcp)
      t.sim.dns.configureDhcp(kWifi, "10.20.0.254");
    else
      t.sim.dns.configureStatic(kWifi, c.own);
    t.steering.loggedIn();
    t.steering.mainWindowShown();
    ASSERT_EQ(t.session.dnsstate, "1");
    t.storeText("selectdnsindex", "2");
    t.storeText("selectdnsvalue", "8.8.8.8,8.8.4.4");
    t.session.selectdnsvalue = "8.8.8.8,8.8.4.4";
    t.steering.applydns();
    ASSERT_EQ(t.sim.dns.nameServer(kWifi), "8.8.8.8,8.8.4.4");
    t.session.connected = true;

    t.openSettings([](ui::SettingsForm& f) {
      EXPECT_TRUE(f.sRadioButton3.checked());
      f.sRadioButton2.click();
      f.sButton1.click();
    });
    EXPECT_EQ(t.sim.dns.nameServer(kWifi), c.own);
    EXPECT_EQ(t.storedText("selectdnsindex"), "1");
    EXPECT_EQ(t.storedText("selectdnsvalue"), "");
    EXPECT_EQ(t.session.selectdnsvalue, "");
    t.steering.restoredns();
    EXPECT_EQ(t.sim.dns.nameServer(kWifi), c.own);
  }
}

TEST_F(SettingsTest, OwnDnsWithoutAnOverrideWritesNothing) {
  constexpr const char* kWifi = "{F1A8D7C0-2E54-4B19-8C6D-73E0B5A2941F}";
  testing::furnishHomeMachine(sim.iptables);
  sim.dns.configureStatic(kWifi, "10.20.0.1");
  steering.loggedIn();
  steering.mainWindowShown();
  openSettings([](ui::SettingsForm& f) {
    f.sRadioButton5.click();
    f.sRadioButton2.click();
    f.sButton1.click();
  });
  EXPECT_EQ(session.dnsstate, "1");
  EXPECT_FALSE(steering.changes().holds(steering::kDnsValues));
  EXPECT_EQ(storedText("selectdnsindex"), "1");
}

TEST_F(SettingsTest, OkRegistersOrReleasesTheHotkey) {
  openSettings([](ui::SettingsForm& f) {
    f.shortcutkeycheck.click();
    f.shortcutname.select(f.shortcutname.indexOf("F9"));
    f.shortcutdelcheck.click();
    f.sButton1.click();
  });
  EXPECT_EQ(hotkeyCalls, (std::vector<std::string>{"release", "set 120"}));
  EXPECT_EQ(session.shortcutkeycheck, "2");
  EXPECT_EQ(session.shortcutname, "F9");
  EXPECT_EQ(session.shortcutdelcheck, "2");
  EXPECT_EQ(storedText("shortcutname"), "F9");
  hotkeyCalls.clear();
  openSettings([](ui::SettingsForm& f) {
    EXPECT_EQ(f.shortcutname.text(), "F9");
    f.shortcutkeycheck.click();
    f.shortcutname.select(f.shortcutname.indexOf("HOME"));
    f.sButton1.click();
  });
  EXPECT_EQ(hotkeyCalls, (std::vector<std::string>{"set 120", "release"}));
  EXPECT_EQ(session.shortcutkeycheck, "1");
  // The name is stored with the hotkey off; the mirror keeps the last key on.
  EXPECT_EQ(storedText("shortcutname"), "HOME");
  EXPECT_EQ(storedFlag("shortcutkeycheck"), false);
  EXPECT_EQ(session.shortcutname, "F9");
}

// Cancel stores nothing; the mirrors and the hotkey keep what the opening
// loaded from the store, even where the user changed the boxes.
TEST_F(SettingsTest, CancelKeepsWhatTheOpeningLoaded) {
  storeFlag("redialcheck", true);
  storeText("redialtime", "20");
  storeFlag("shortcutkeycheck", true);
  storeText("shortcutname", "F11");
  session.redialcheck = "1";  // an older load
  openSettings([](ui::SettingsForm& f) {
    f.redialcheck.click();
    f.redialtime.setText("60");
    f.shortcutkeycheck.click();
    f.sRadioButton4.click();
    f.sButton2.click();
  });
  EXPECT_EQ(hotkeyCalls, std::vector<std::string>{"set 122"});
  EXPECT_EQ(session.redialcheck, "2");
  EXPECT_EQ(session.redialtime, "20");
  EXPECT_EQ(session.shortcutkeycheck, "2");
  EXPECT_EQ(session.selectdnsvalue, "");
  EXPECT_EQ(storedText("redialtime"), "20");
  EXPECT_FALSE(stored("selectdnsindex").has_value());
  EXPECT_EQ(advanced.settingsForm(), nullptr);
}

// A store that refuses writes: each block ends at its first write, its
// mirrors stay, the dialog still closes and nothing is shown.
TEST_F(SettingsTest, RefusedStoreLeavesMirrorsAndStoredValues) {
  storeText("acltime", "300");
  sim.registry.setReadOnly(true);
  openSettings([](ui::SettingsForm& f) {
    f.aclcheck.click();
    f.acltime.setText("90");
    f.shortcutkeycheck.click();
    f.sButton1.click();
    EXPECT_TRUE(f.closed());
  });
  EXPECT_TRUE(sim.ui.messages.empty());
  EXPECT_EQ(session.aclcheck, "1");
  EXPECT_EQ(session.shortcutkeycheck, "1");
  EXPECT_EQ(hotkeyCalls, std::vector<std::string>{"release"});
  EXPECT_EQ(storedText("acltime"), "300");
  EXPECT_GE(sim.log.entries().size(), 4u);
}

}  // namespace
}  // namespace zavik::settings
