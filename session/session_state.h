#pragma once
// The one set of process-wide values shared by the windows, dialogs and
// timers. Plain data: handlers read and write the fields directly. Every value
// starts empty, zero or false, except directline (true). The values are
// grouped by the subsystem that writes them; a value with a second writer
// says why.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "util/ini_document.h"

namespace zavik::session {

using DateTime = std::chrono::system_clock::time_point;

struct SessionState {
  // ---- Account (written by the login; the language also by the login
  // dialog's language box) ----
  // Read by the latency-test workers while the GUI thread may write it: atomic.
  std::atomic<int> langmode{0};  // 1 Simplified, 2 English, 3 Traditional; 0 until applied (acts as 1)
  bool loginok = false;
  std::string username;      // trimmed
  std::string password;      // trimmed
  std::string accountinfo;   // whole body of the successful login reply
  // Tokens derived from the credentials; the check keys by the main window's set-up.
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
  // The update notice's answer (written by the notice, read by the login).
  std::string updatechoice;
  // Version notices shown (reset by the login, counted by the vercheck timer).
  std::int32_t vercheckcount = 0;

  // ---- Catalogue (fetched by the login, replaced by the line browser's
  // refresh) ----
  util::IniDocument vpnlistini;
  // Unset unless game routes are switched on.
  std::optional<util::IniDocument> routelistini;
  // Line browser and batch test.
  std::atomic<bool> speedtesting{false};  // read by the latency-test workers
  std::int32_t searchareaindex = 0;
  // Game picker.
  std::string pickedrouteid, pickedgamename, pickedgamearea, pickedgameclass;

  // ---- Connection (the dial-up engine) ----
  bool connected = false;
  std::uint64_t connhandle = 0;  // platform::DialHandle of the dial or link, 0 for none
  DateTime connecttime{};
  std::string entryname;
  std::string serverip;
  std::string uniqueid;
  std::string linekind;
  bool directline = true;
  std::uint64_t curlinenode = 0;  // row handle of the line tree, 0 for none
  std::int32_t expirynotices = 0;
  std::int32_t redialcount = 0;

  // ---- Steering (routes and DNS) ----
  // "1" own servers in force, "2" overridden. The main window's set-up
  // writes the first "1" after reading the machine's own servers.
  std::string dnsstate;
  std::string localdns, localdnssource, localdns1, localdns2, localadapter;
  // Which route steps ran (steering/traffic_steering.h), so each change is
  // made once and undone once; what is really in force on the machine is in
  // the steering subsystem's change list.
  bool gamerouteset = false;
  bool serverrouteset = false;
  bool defroutedeleted = false;
  bool lineiprouteset = false;
  bool dnsrouteset = false;

  // ---- Settings (the settings dialog; loaded by the main window's set-up) ----
  // "2" on, "1" off unless noted.
  std::string aclcheck, acltime, acldelcheck;
  std::string shortcutkeycheck, shortcutname, shortcutdelcheck;
  std::string redialcheck, redialtime;
  std::string taskmincheck, stoplocalcheck;
  std::int32_t hotkeyid = 0;
  // The DNS preset: read at the main window's set-up, written by the dialog.
  std::string selectdnsindex, selectdnsvalue;
};

}  // namespace zavik::session
