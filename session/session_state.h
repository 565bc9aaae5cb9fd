#pragma once
// The one set of process-wide values shared by the windows, dialogs and
// timers. Plain data: handlers read and write the fields directly. Every value
// starts empty, zero or false, except directline (true).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "util/ini_document.h"

namespace zavik::session {

using DateTime = std::chrono::system_clock::time_point;

struct SessionState {
  // Language and account.
  // Read by the latency-test workers while the GUI thread may write it: atomic.
  std::atomic<int> langmode{0};  // 1 Simplified, 2 English, 3 Traditional; 0 until applied (acts as 1)
  bool loginok = false;
  std::string username;      // trimmed
  std::string password;      // trimmed
  std::string accountinfo;   // whole body of the successful login reply

  // Tokens derived from the credentials.
  std::string userkey, passkey, pairkey, viewseed, viewstr;
  std::string checkkey1, checkkey2, checkcode;

  // Service addresses (host[:port] and built addresses).
  std::string serverhost, backuphost;
  std::string registerurl, reckonurl, mypassurl;
  std::string helpurl, qaurl, userurl, ggurl;
  std::string updateurl;

  // Server-check results.
  std::string userpeerip, bypassip;
  std::string latestversion, updatemode;
  std::string gamerouteswitch, changeipswitch;
  std::string updatechoice;
  std::int32_t vercheckcount = 0;

  // Documents. The route lists stay unset unless game routes are switched on.
  util::IniDocument vpnlistini;
  std::optional<util::IniDocument> routelistini;

  // Current link.
  bool connected = false;
  std::int32_t connhandle = 0;
  DateTime connecttime{};
  std::string entryname;
  std::string serverip;
  std::string uniqueid;
  std::string linekind;
  bool directline = true;
  std::uint64_t curlinenode = 0;  // row handle of the line tree, 0 for none
  std::int32_t expirynotices = 0;
  std::int32_t redialcount = 0;

  // Settings mirrors ("2" on, "1" off unless noted).
  std::string aclcheck, acltime, acldelcheck;
  std::string shortcutkeycheck, shortcutname, shortcutdelcheck;
  std::string redialcheck, redialtime;
  std::string taskmincheck, stoplocalcheck;
  std::int32_t hotkeyid = 0;

  // DNS.
  std::string dnsstate;  // "1" own servers in force, "2" overridden
  std::string selectdnsindex, selectdnsvalue;
  std::string localdns, localdnssource, localdns1, localdns2, localadapter;

  // Route changes in force.
  bool gamerouteset = false;
  bool serverrouteset = false;
  bool defroutedeleted = false;
  bool lineiprouteset = false;
  bool dnsrouteset = false;

  // Line browser and game picker.
  std::atomic<bool> speedtesting{false};  // read by the latency-test workers
  std::int32_t searchareaindex = 0;
  std::string pickedrouteid, pickedgamename, pickedgamearea, pickedgameclass;
};

}  // namespace zavik::session
