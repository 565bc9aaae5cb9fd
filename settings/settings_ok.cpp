// The dialog's OK: the DNS choice first, then the interval checks, then the
// hotkey, line-change and redial blocks, each stored and applied on its own.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/timer_intervals.h"
#include "platform/platform.h"
#include "session/registry_key.h"
#include "session/registry_keys.h"
#include "settings/advanced_settings.h"
#include "settings/dns_list.h"
#include "settings/settings_keys.h"
#include "util/convert.h"

namespace zavik::settings {
namespace {

constexpr int kMinChangeInterval = 30;
constexpr int kMinRedialInterval = 15;

// The seconds of an interval edit. A whole number beyond 32 bits counts as
// too long (or, negative, too short), not as text that is no number.
std::optional<std::int64_t> intervalSeconds(std::string_view text) {
  if (const auto seconds = util::tryToInt(text)) return *seconds;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (negative || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

const DnsPreset* chosenPreset(ui::SettingsForm& f) {
  for (const DnsPreset& p : kDnsPresets)
    if ((f.*p.radio).checked()) return &p;
  return nullptr;
}

}  // namespace

bool AdvancedSettings::intervalsAccepted(const ui::SettingsForm& f) {
  if (f.aclcheck.checked() && f.redialcheck.checked()) {
    warn("自动换IP和自动重拨不能同时启用", "Auto redial and Auto Change IP cannot simultaneously enabled");
    return false;
  }
  // Both intervals are checked whether or not their feature is on. A text
  // that is no whole number is named as such, and so is an interval longer
  // than the timer that runs it can take.
  struct Check {
    const ui::Edit& edit;
    std::int64_t minimum, longest;
    const char *emptyZh, *emptyEn, *notNumberZh, *notNumberEn, *belowZh, *belowEn, *aboveZh, *aboveEn;
  };
  const Check checks[] = {
      {f.acltime, kMinChangeInterval, engine::kLongestLineChangeSeconds, "间隔时间不能为空",
       "Interval can not be empty", "间隔时间必须是整数秒数", "Interval must be a whole number of seconds",
       "间隔时间不能小于30秒", "Interval Time cannot be less than 30 seconds", "间隔时间不能大于",
       "Interval Time cannot be more than "},
      {f.redialtime, kMinRedialInterval, engine::kLongestRedialSeconds, "自动重拨间隔时间不能为空",
       "auto redial Interval can not be empty", "自动重拨间隔时间必须是整数秒数",
       "auto redial Interval must be a whole number of seconds", "自动重拨间隔时间不能小于15秒",
       "auto redial Interval Time cannot be less than 15 seconds", "自动重拨间隔时间不能大于",
       "auto redial Interval Time cannot be more than "},
  };
  for (const Check& c : checks) {
    if (c.edit.text().empty()) {
      warn(c.emptyZh, c.emptyEn);
      return false;
    }
    const std::optional<std::int64_t> seconds = intervalSeconds(c.edit.text());
    if (!seconds) {
      warn(c.notNumberZh, c.notNumberEn);
      return false;
    }
    if (*seconds < c.minimum) {
      warn(c.belowZh, c.belowEn);
      return false;
    }
    if (*seconds > c.longest) {
      const std::string longest = std::to_string(c.longest);
      warn(std::string(c.aboveZh) + longest + "秒", std::string(c.aboveEn) + longest + " seconds");
      return false;
    }
  }
  return true;
}

void AdvancedSettings::sButton1Click(ui::SettingsForm& f) {
  session::SessionState& s = ctx_.session;
  // 1. The DNS list. Back to the machine's own servers while the client's
  // list is in force: the local adapter gets its own servers again now.
  const DnsPreset* preset = chosenPreset(f);
  if (!preset) preset = &kDnsPresets[0];
  if (preset->index == kOwnDnsIndex) {
    if (s.dnsstate == "2") {
      guarded("putting the machine's own DNS servers back", [&] {
        if (s.localdnssource == "2")
          steering_.dns().setlocaldns(s.localdns);
        else if (s.localdnssource == "3")
          steering_.dns().setlocaldns(std::string(steering::kClearMarker));
      });
    }
    s.selectdnsvalue.clear();
  } else if (preset->index == kCustomDnsIndex) {
    if (f.dnsiptxt.text().empty()) return warn("DNS IP不能为空", "DNS IP can not be empty");
    // A list the adapters would not take is told here, not found missing
    // after the next link-up.
    const std::optional<std::string> list = customDnsList(f.dnsiptxt.text());
    if (!list)
      return warn("DNS IP格式不正确，请输入一个或两个IPv4地址，用逗号分开",
                  "DNS IP is not valid: enter one or two IPv4 addresses separated by a comma");
    s.selectdnsvalue = *list;
  } else {
    s.selectdnsvalue = std::string(preset->servers);
  }
  s.selectdnsindex = std::string(preset->index);

  session::RegistryKey key(ctx_.platform, platform::Hive::CurrentUser, kUserKey);
  // 2. Stored at once; the list takes effect at the next link-up.
  guarded("storing the DNS choice", [&] {
    key.writeText("selectdnsindex", s.selectdnsindex);
    key.writeText("selectdnsvalue", s.selectdnsvalue);
  });

  // 3. Nothing below is stored unless every check passes.
  if (!intervalsAccepted(f)) return;

  // 4. Store and apply.
  guarded("storing the hotkey", [&] {
    key.writeFlag("shortcutdelcheck", f.shortcutdelcheck.checked());
    key.writeFlag("shortcutkeycheck", f.shortcutkeycheck.checked());
    key.writeText("shortcutname", f.shortcutname.text());
    mirrorHotkey(f);
  });
  guarded("storing the automatic line change", [&] {
    key.writeFlag("taskmincheck", f.taskmincheck.checked());
    key.writeFlag("stoplocalcheck", f.stoplocalcheck.checked());
    key.writeFlag("acldelcheck", f.acldelcheck.checked());
    key.writeFlag("aclcheck", f.aclcheck.checked());
    key.writeText("acltime", f.acltime.text());
    mirrorLineChange(f);
    mirrorOther(f);
  });
  guarded("storing the redial", [&] {
    key.writeFlag("redialcheck", f.redialcheck.checked());
    key.writeText("redialtime", f.redialtime.text());
    mirrorRedial(f);
  });
  f.close();
}

}  // namespace zavik::settings
