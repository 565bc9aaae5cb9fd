// Traditional Chinese in the forms of the user's locale: which locale picks
// which variant, and what the windows' texts read in each variant.
#include <gtest/gtest.h>

#include <opencc/SimpleConverter.hpp>

#include <map>
#include <string>
#include <vector>

#include "i18n/traditional.h"
#include "platform/posix/opencc_traditional.h"
#include "session/session_state.h"
#include "settings/settings_texts.h"
#include "support/sim_platform.h"
#include "ui/forms.h"
#include "ui/main_window.h"

namespace zavik::i18n {
namespace {

// messagesLocale returns the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty.
// LC_CTYPE and LANGUAGE are not consulted, so the fifth case yields an empty string.
TEST(TraditionalLocale, FirstSetOfLcAllLcMessagesLang) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {{{"LC_ALL", "zh_HK.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "zh_HK.UTF-8"},
      {{{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "zh_MO.UTF-8"}}, "zh_TW.UTF-8"},
      {{{"LANG", "zh_MO.UTF-8"}, {"LC_CTYPE", "zh_TW.UTF-8"}}, "zh_MO.UTF-8"},
      // Set but empty counts as unset.
      {{{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "zh_TW.Big5"}}, "zh_TW.Big5"},
      {{{"LC_CTYPE", "zh_TW.UTF-8"}, {"LANGUAGE", "zh_TW"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Stands in for getenv: a name missing from the case's map gives nullptr, so the process
    // environment is never read.
    const auto getenv = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(messagesLocale(getenv), c.want);
  }
}

// The variant is chosen only from a zh locale whose territory is exactly TW, HK or MO, ended by
// '.', '@' or the end. zh_TWN and en_TW therefore stay Standard, and MO shares Hong Kong's forms.
TEST(TraditionalLocale, TerritoryPicksTheVariant) {
  struct Case {
    const char* locale;
    TraditionalVariant want;
  };
  const Case cases[] = {
      {"zh_TW.UTF-8", TraditionalVariant::Taiwan},
      {"zh_TW", TraditionalVariant::Taiwan},
      {"zh_TW.Big5@stroke", TraditionalVariant::Taiwan},
      {"zh_HK.UTF-8", TraditionalVariant::HongKong},
      {"zh_HK@radical", TraditionalVariant::HongKong},
      {"zh_MO.UTF-8", TraditionalVariant::HongKong},
      {"zh_CN.UTF-8", TraditionalVariant::Standard},
      {"zh_SG.GB2312", TraditionalVariant::Standard},
      {"en_US.UTF-8", TraditionalVariant::Standard},
      {"en_TW.UTF-8", TraditionalVariant::Standard},
      {"zh_TWN", TraditionalVariant::Standard},
      {"zh", TraditionalVariant::Standard},
      {"C", TraditionalVariant::Standard},
      {"POSIX", TraditionalVariant::Standard},
      {"", TraditionalVariant::Standard},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(traditionalVariantOfLocale(c.locale), c.want) << c.locale;
  }
}

// One text in the three variants.
struct Forms {
  std::string standard, taiwan, hongKong;
  // Any variant other than Taiwan or HongKong selects the standard column.
  const std::string& of(TraditionalVariant v) const {
    return v == TraditionalVariant::Taiwan ? taiwan : v == TraditionalVariant::HongKong ? hongKong : standard;
  }
};

// The order in which every test walks the variants.
const TraditionalVariant kVariants[] = {TraditionalVariant::Standard, TraditionalVariant::Taiwan,
                                        TraditionalVariant::HongKong};

const char* nameOf(TraditionalVariant v) {
  return v == TraditionalVariant::Taiwan ? "zh_TW" : v == TraditionalVariant::HongKong ? "zh_HK" : "standard";
}

// Each test installs the variant it looks at; the process goes back to the
// standard forms after it.
struct RegionalVariants : ::testing::Test {
  // The installed table is process-wide, so after each test the standard forms are put back.
  // Otherwise later conversions would use the last variant a test installed.
  void TearDown() override { install(TraditionalVariant::Standard); }
  static void install(TraditionalVariant v) {
    // Installs a loader rather than a table; the dictionaries for v are read when a conversion
    // first needs them.
    installTraditionalTable([v] { return platform::posix::loadOpenccTraditional(v); });
  }
};

// The settings dialog is rebuilt and its texts set once per variant, then each control's caption
// is compared with the expected form for that variant.
TEST_F(RegionalVariants, SettingsDialogCaptions) {
  const std::map<std::string, Forms> want = {
      {"caption", {"高級設置", "高級設置", "高級設置"}},
      {"aclcheck", {"啓用自動換IP", "啟用自動換IP", "啓用自動換IP"}},
      {"shortcutkeycheck", {"啓用手工換IP熱鍵", "啟用手工換IP熱鍵", "啓用手工換IP熱鍵"}},
      {"redialcheck", {"啓用斷線自動重撥", "啟用斷線自動重撥", "啓用斷線自動重撥"}},
      {"sLabel1", {"時間間隔爲:", "時間間隔為:", "時間間隔為:"}},
      {"stoplocalcheck",
       {"斷線狀態時自動禁止本地網絡(掉線斷網)", "斷線狀態時自動禁止本地網絡(掉線斷網)",
        "斷線狀態時自動禁止本地網絡(掉線斷網)"}},
      {"taskmincheck", {"連接成功後最小化到任務欄", "連接成功後最小化到任務欄", "連接成功後最小化到任務欄"}},
      // The DNS choices: 阿里 is a name, never 阿裏.
      {"sRadioButton2", {"設置默認DNS設置", "設置默認DNS設置", "設置默認DNS設置"}},
      {"sRadioButton3",
       {"設置爲GoogleDNS(8.8.8.8,8.8.4.4)", "設置為GoogleDNS(8.8.8.8,8.8.4.4)", "設置為GoogleDNS(8.8.8.8,8.8.4.4)"}},
      {"sRadioButton5",
       {"設置爲安全DNS(114.114.114.119,114.114.115.119)", "設置為安全DNS(114.114.114.119,114.114.115.119)",
        "設置為安全DNS(114.114.114.119,114.114.115.119)"}},
      {"sRadioButton7",
       {"設置爲阿里DNS(223.5.5.5,223.6.6.6)", "設置為阿里DNS(223.5.5.5,223.6.6.6)",
        "設置為阿里DNS(223.5.5.5,223.6.6.6)"}},
      {"sRadioButton6", {"手工設置爲:", "手工設置為:", "手工設置為:"}},
  };
  testing::SimPlatform sim;
  session::SessionState session;
  // Langmode 3 is the Traditional mode that applyLanguage sets for index 2, so setSettingsTexts
  // converts its texts.
  session.langmode = 3;
  ui::MainWindow main{sim.loop};
  const Context ctx{sim.platform, sim.ui, session, main};
  for (const TraditionalVariant v : kVariants) {
    SCOPED_TRACE(nameOf(v));
    install(v);
    // A fresh form for each variant, so no caption is left over from the previous pass.
    ui::SettingsForm f;
    settings::setSettingsTexts(ctx, f);
    // Captions are keyed by control name so a mismatch can name its control. The keys must match
    // want's, since at() throws on a missing one.
    const std::map<std::string, std::string> shown = {
        {"caption", f.caption()},
        {"aclcheck", f.aclcheck.caption()},
        {"shortcutkeycheck", f.shortcutkeycheck.caption()},
        {"redialcheck", f.redialcheck.caption()},
        {"sLabel1", f.sLabel1.caption()},
        {"stoplocalcheck", f.stoplocalcheck.caption()},
        {"taskmincheck", f.taskmincheck.caption()},
        {"sRadioButton2", f.sRadioButton2.caption()},
        {"sRadioButton3", f.sRadioButton3.caption()},
        {"sRadioButton5", f.sRadioButton5.caption()},
        {"sRadioButton7", f.sRadioButton7.caption()},
        {"sRadioButton6", f.sRadioButton6.caption()},
    };
    for (const auto& [control, forms] : want) {
      EXPECT_EQ(shown.at(control), forms.of(v)) << control;
    }
  }
}

// Status texts and messages as the windows show them, and a 里 that means
// "inside" beside the 里 of a name.
const std::map<std::string, Forms> kShownTexts = {
    {"启动加速", {"啓動加速", "啟動加速", "啓動加速"}},
    {"已停止加速", {"已停止加速", "已停止加速", "已停止加速"}},
    {"正在断开", {"正在斷開", "正在斷開", "正在斷開"}},
    {"连接已经断开", {"連接已經斷開", "連接已經斷開", "連接已經斷開"}},
    {"服务器繁忙或此时网络质量差，请更换线路或稍后再试",
     {"服務器繁忙或此時網絡質量差，請更換線路或稍後再試", "服務器繁忙或此時網絡質量差，請更換線路或稍後再試",
      "服務器繁忙或此時網絡質量差，請更換線路或稍後再試"}},
    {"您的帐户剩余天数为", {"您的帳戶剩餘天數爲", "您的帳戶剩餘天數為", "您的帳户剩餘天數為"}},
    {"请您选择好游戏后，再选择一条合适的线路，最后点击启动加速",
     {"請您選擇好遊戲後，再選擇一條合適的線路，最後點擊啓動加速",
      "請您選擇好遊戲後，再選擇一條合適的線路，最後點擊啟動加速",
      "請您選擇好遊戲後，再選擇一條合適的線路，最後點擊啓動加速"}},
    {"1、此台电脑是第一次使用L2TP模式",
     {"1、此臺電腦是第一次使用L2TP模式", "1、此臺電腦是第一次使用L2TP模式", "1、此台電腦是第一次使用L2TP模式"}},
    // Phrases: 注册 and 联系 read 註冊 and 聯繫, which character by character they do not.
    {"已经停止注册功能，请联系客服",
     {"已經停止註冊功能，請聯繫客服", "已經停止註冊功能，請聯繫客服", "已經停止註冊功能，請聯繫客服"}},
    {"用户名或密码不对，请核对后再试",
     {"用戶名或密碼不對，請覈對後再試", "用戶名或密碼不對，請核對後再試", "用户名或密碼不對，請核對後再試"}},
    {"线路列表里面没有阿里云的线路",
     {"線路列表裏面沒有阿里雲的線路", "線路列表裡面沒有阿里雲的線路", "線路列表裏面沒有阿里雲的線路"}},
    {"里面", {"裏面", "裡面", "裏面"}},
    {"阿里DNS", {"阿里DNS", "阿里DNS", "阿里DNS"}},
};

// totraditional uses the table installed just before; the keys of kShownTexts are its Simplified
// inputs.
TEST_F(RegionalVariants, StatusTextsAndMessages) {
  for (const TraditionalVariant v : kVariants) {
    SCOPED_TRACE(nameOf(v));
    install(v);
    for (const auto& [zh, forms] : kShownTexts) {
      EXPECT_EQ(totraditional(zh), forms.of(v)) << zh;
    }
  }
}

// Where no phrase changes a text's length, the conversion is OpenCC's own
// s2t / s2tw / s2hk.
TEST_F(RegionalVariants, SameAsOpenccsConverter) {
  // Each variant's OpenCC configuration, read from its installed location.
  const std::map<TraditionalVariant, const char*> configs = {
      {TraditionalVariant::Standard, "/usr/share/opencc/s2t.json"},
      {TraditionalVariant::Taiwan, "/usr/share/opencc/s2tw.json"},
      {TraditionalVariant::HongKong, "/usr/share/opencc/s2hk.json"},
  };
  std::vector<std::string> texts;
  for (const auto& [zh, forms] : kShownTexts) texts.push_back(zh);
  // More texts beyond kShownTexts, including the longer help lines.
  for (const char* zh : {"换IP时自动清理IE缓存和Cookies", "帐户注册", "复制线路名称", "下次再说", "用户须知",
                         "3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动",
                         "5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中", "请到后台设置里面查看"}) {
    texts.push_back(zh);
  }
  for (const auto& [v, config] : configs) {
    SCOPED_TRACE(nameOf(v));
    // The table is loaded directly rather than installed, so it is compared with OpenCC's
    // converter for the same variant. The comparison does not depend on which table is installed
    // process-wide.
    const TraditionalTable table = platform::posix::loadOpenccTraditional(v);
    const opencc::SimpleConverter opencc(config);
    for (const std::string& zh : texts) {
      EXPECT_EQ(table.convert(zh), opencc.Convert(zh)) << zh;
    }
  }
}

}  // namespace
}  // namespace zavik::i18n
