// The connect procedure: the chosen line's catalogue entry, the routes
// prepared, the dial credentials (from the account, a realm, or the line
// check), a temporary VPN phonebook entry and an asynchronous dial. It
// returns once the dial has started; the dial outcome timers take over.
#include <memory>
#include <string_view>
#include <vector>

#include "catalogue/line_codec.h"
#include "engine/connection_engine.h"
#include "engine/dial_texts.h"
#include "engine/timer_intervals.h"
#include "i18n/traditional.h"
#include "service/account_client.h"
#include "service/endpoints.h"
#include "util/convert.h"
#include "util/strings.h"
#include "util/text.h"
#include "util/tokens.h"

namespace zavik::engine {
namespace {

using platform::Phonebook;

// Line-check replies.
constexpr std::string_view kOwnCredentials = "b7e19d0a6kqw734f0c91ad5b8e60f3d2";
constexpr std::string_view kNameAndPassword = "6d2e9b07c4f1a835e0d7b29c6a1e4d05";
constexpr std::string_view kNameOnly = "6d2e9b07c4f1a835e0d7b29c6a1e4d04";

std::string joinParagraphs(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& p : parts) {
    if (!text.empty()) text += "\r\n\r\n";
    text += p;
  }
  return text;
}

}  // namespace

void ConnectionEngine::btn_connClick() { connect(true); }

void ConnectionEngine::btn_conn2Click() { connect(false); }

std::string ConnectionEngine::deviceName(bool l2tp) const {
  return ctx_.tr(l2tp ? "WAN 微型端口 (L2TP)" : "WAN 微型端口 (PPTP)", l2tp ? "WAN Miniport (L2TP)" : "WAN Miniport (PPTP)");
}

void ConnectionEngine::connect(bool armLineChange) {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  auto& dialup = ctx_.platform.dialup;
  // The line being dialled is the focused row; without a line only the
  // focus moves.
  s.curlinenode = m.vt1.focused();
  if (util::trim(m.IPAddrTxt.text()).empty()) {
    ctx_.ui.setFocus(m.IPAddrTxt);
    return;
  }
  // Busy controls, and whatever an earlier attempt left is hung up.
  enterBusy();
  const std::uint64_t attempt = ++attempt_;
  hangupentry();
  // A line the catalogue does not hold: the window stays busy; the
  // disconnect button is the way back.
  const std::string lineName = m.IPAddrTxt.text();
  const std::string entry = s.vpnlistini.value(m.AreaTxt2.text(), lineName);
  if (entry.empty()) {
    ctx_.message(ctx_.tr("发生错误，请关闭程序再重新运行", "Error occurred, please close the program to run"));
    return;
  }
  // The server and the credential mode from the catalogue entry; the host
  // routes the link needs go in before the dial.
  const auto fields = util::strings(entry).splitfive(",");
  const std::string server = catalogue::decodelineip(fields[0]);
  s.linekind = fields[3];
  steering_.prepareroutes([this, &server] { return hosttoip(server).value_or(std::string()); });
  // Status texts while connecting.
  if (s.langmode == 2) {
    m.StatusBar1.setPanel(0, "Connecting....");
    m.statuslabel.setCaption("Connecting...");
    m.linelabel.setCaption("Line:" + lineName);
  } else {
    const std::string connecting = ctx_.tr("正在建立连接", "");
    m.StatusBar1.setPanel(0, connecting);
    m.statuslabel.setCaption(connecting);
    m.linelabel.setCaption(ctx_.tr("连接线路：", "") + lineName);
  }
  // The entry starts from the PPP defaults.
  platform::PhonebookEntry e;
  // Mode 2 needs the dial-up service without IPsec first.
  const bool l2tp = m.rb_lp2p.checked();
  if (l2tp) {
    // The repair waits with the window live: what happened meanwhile counts.
    const bool repaired = repair_.prepareModeTwo();
    if (attemptEnded(attempt)) return;
    if (!repaired) {
      btn_disconnClick();
      return;
    }
  }
  // The device of the mode in the interface's language, the server to dial.
  e.deviceName = deviceName(l2tp);
  e.vpnStrategy = l2tp ? platform::kVpnL2tpOnly : platform::kVpnPptpFirst;
  s.checkcode = util::makecheckcode(s.checkkey1, s.checkkey2);
  e.deviceType = "vpn";
  e.previewUserPw = true;
  e.previewPhoneNumber = true;
  e.localPhoneNumber = server;
  s.serverip = server;
  // The dial credentials: from the account, a realm, or the line check.
  platform::DialCredentials credentials;
  if (!dialCredentials(credentials, attempt)) return;
  // The temporary entry's name and the session id, stamped from local time.
  auto& clock = ctx_.platform.clock;
  s.entryname = entryNameStamp(clock.localNow());
  s.uniqueid = uniqueIdStamp(clock.localNow());
  for (int i = 0; i < 8; ++i) s.uniqueid += static_cast<char>('0' + clock.randomDigit() % 10);
  // Security and the rest of the entry; one game's link keeps the local
  // default gateway.
  fillSecurity(e);
  e.requireDataEncryption = true;
  e.promoteAlternates = false;
  e.headerCompression = true;
  if (steering_.gameonly()) e.remoteDefaultGateway = false;
  e.softwareCompression = true;
  e.custom = true;
  e.entryType = 2;
  // The entry and its credentials, as one change of the machine:
  // an entry whose credentials could not be stored does not stay.
  const std::string name = s.entryname;
  const bool written = steering_.changes().apply(steering::MachineChange{
      "phonebook entry " + name, std::string(kEntryTag),
      [&] {
        if (dialup.writeEntry(Phonebook::AllUsers, name, e) != 0) return false;
        if (dialup.storeCredentials(Phonebook::AllUsers, name, credentials) == 0) return true;
        dialup.deleteEntry(Phonebook::AllUsers, name);
        return false;
      },
      [this, name] { return deleteEntryNamed(name); },
      [name] { return std::vector{steering::UndoRecord::deleteEntry(name)}; }});
  if (!written) {
    showConnectionHelp();
    endAttempt(attempt);
    return;
  }
  // The dial is a change too: every teardown hangs it up, and a run
  // that dies with the link up leaves a journal record to hang it up.
  s.connhandle = 0;
  platform::DialParams params;
  params.entryName = name;
  int result = dialup.loadDialParams(Phonebook::AllUsers, name, params);
  if (result == 0) {
    auto handle = std::make_shared<platform::DialHandle>(0);
    steering_.changes().apply(steering::MachineChange{
        "dial of " + name, std::string(kDialTag),
        [&] {
          const platform::DialStart start = dialup.dial(Phonebook::AllUsers, params);
          result = start.error;
          *handle = start.handle;
          return start.ok();
        },
        [this, handle] {
          // Down in time, or still going down (it goes anyway): no longer ours.
          const int rc = ctx_.platform.dialup.hangUp(*handle, kHangUpWaitMs, true);
          if (rc != 0) ctx_.platform.log.warning("dial-up", "hang-up: " + ctx_.platform.dialup.errorText(rc));
          return true;
        },
        [name] { return std::vector{steering::UndoRecord::hangUpLink(name)}; }});
    if (result == 0) s.connhandle = *handle;
  }
  // The dial did not start. The routes prepared for it go back too,
  // so the host routes of an attempt that never dialled do not stay.
  if (result != 0) {
    m.statuslabel.setCaption(ctx_.tr("错误代码", "Error cole:") + std::to_string(result) + "-" +
                             dialup.errorText(result));
    enterIdle();
    hangupentry();
    releaseRoutesAndDns();
    return;
  }
  // Dialling: the outcome timers take over; the user's connect arms the
  // automatic line change.
  m.dialupstatus.setEnabled(true);
  m.Timer2.setEnabled(true);
  m.btn_conn.setEnabled(false);
  m.rast12.setEnabled(true);
  m.dialupcheck.setEnabled(true);
  m.datalabel.setCaption({});
  s.connecttime = ctx_.platform.loop.wallClock();
  if (armLineChange && s.aclcheck == "2") {
    if (const auto n = util::tryToInt(s.acltime); n && *n >= 30) {
      m.autochangeline.setInterval(timerInterval(lineChangeIntervalMs(*n)));
      m.autochangeline.setEnabled(true);
    }
  }
}

bool ConnectionEngine::dialCredentials(platform::DialCredentials& credentials, std::uint64_t attempt) {
  auto& s = ctx_.session;
  const std::string& kind = s.linekind;
  if (kind == "1") {
    credentials = {s.username, s.password};
    s.directline = true;
    return true;
  }
  if (kind.size() == 1 && kind[0] >= '3' && kind[0] <= '7') {
    credentials = {"radiusyun0" + kind + "\\" + s.username, s.password};
    s.directline = true;
    return true;
  }
  return lineCheck(credentials, attempt);
}

bool ConnectionEngine::lineCheck(platform::DialCredentials& credentials, std::uint64_t attempt) {
  auto& s = ctx_.session;
  auto& m = ctx_.main;
  service::AccountClient client(ctx_, hosts_);
  const std::optional<std::string> answer =
      client.postToService(service::path::ipcheck,
                           {{"serverip", s.serverip}, {"username", s.username}, {"Upassword", s.password},
                            {"checkcode", s.checkcode}},
                           service::kLineCheckReadTimeoutMs);
  ctx_.platform.loop.processMessages();
  if (attemptEnded(attempt)) return false;
  // A page a web server put in place of the script's answer is no answer.
  std::string reply = answer ? std::string(util::trim(*answer)) : std::string();
  if (service::isPageInsteadOfReply(reply)) reply.clear();
  if (reply.empty()) {
    btn_disconnClick();
    m.statuslabel.setCaption(ctx_.tr("服务器繁忙或此时网络质量差，请更换线路或稍后再试",
                                     "network quality is poor, please try connecting again or try again later"));
    return false;
  }
  if (reply == kOwnCredentials) {
    credentials = {s.username, s.password};
    s.directline = true;
    return true;
  }
  const auto pieces = util::strings(reply).splitfive(kNameAndPassword);
  if (!pieces[1].empty()) {
    credentials = {catalogue::base64decode(catalogue::base64decode(pieces[0])), catalogue::decodelinepass(pieces[1])};
    s.directline = false;
  } else {
    const auto name = util::strings(reply).splitfive(kNameOnly);
    credentials = {catalogue::base64decode(catalogue::base64decode(name[1])), s.password};
    s.directline = true;
  }
  if (credentials.userName.empty()) {
    ctx_.message(ctx_.tr("无法向服务器查询线路信息，请重新尝试连接或稍后再试.",
                         "Unable to query the server line information, please try connecting again or try again "
                         "later."));
    endAttempt(attempt);
    return false;
  }
  return true;
}

void ConnectionEngine::fillSecurity(platform::PhonebookEntry& e) {
  const bool enhanced = ctx_.main.sCheckBox1.checked() && e.deviceName == deviceName(false);
  if (enhanced) {
    e.encryptionType = 2;
    e.requireEncryptedPassword = true;
    e.requireMsChap2 = true;
    return;
  }
  e.encryptionType = 3;
  e.requirePap = e.requireEncryptedPassword = e.requireChap = e.requireMsChap = e.requireMsChap2 = true;
}

void ConnectionEngine::showConnectionHelp() {
  if (ctx_.session.langmode == 2) {
    ctx_.message(joinParagraphs(
        {"Unable to establish a connection, please try one or more of the following operation:",
         "1、Your computer is the first use of L2TP protocol to login, please reboot your computer.",
         "2、The window7 system, the need to close the client, then right click the client file select run as "
         "Administrator",
         "3、Open computer control panel -> open administrative tools -> Open Service -> Telephony and server is set "
         "to automatic and start",
         "4、find out c:\\windows\\system32\\logfiles\\wmi\\RTbackup,right key and add SYSTEM to full control,exit "
         "and relogin",
         "5、Add this program to a firewall or antivirus software (such as 360) in the trust program",
         "6、To reopen the client software"}));
    return;
  }
  auto t = [this](std::string_view zh) { return ctx_.tr(zh, ""); };
  ctx_.message(joinParagraphs(
      {t("无法建立连接，请您尝试以下其中一种或多种操作:"), t("1、您的电脑是第一次使用模式二登录，请您重新启动电脑即可"),
       t("2、window7系统，需关闭客户端，再以右键单击客户端文件选择以管理员身份运行"),
       t("3、打开电脑控制面板-->打开管理工具--->打开服务--->把Telephony及server设为自动并启动"),
       t("4、找到c:\\windows\\system32\\logfiles\\wmi\\RTbackup,右键调出他的属性再选择\"安全\",添加SYSTEM并把它的权限中的"
         "完全控制给选上,确定后退出,重起一下即可"),
       t("5、把此程序加入防火墙或防病毒类软件(如360安全卫士)的信任程序中"), t("6、关闭客户端后重新打开")}));
}

}  // namespace zavik::engine
