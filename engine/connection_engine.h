#pragma once
// The VPN connection engine: turns the chosen line into a dial of the
// system's dial-up networking, watches the dial to its outcome, keeps the
// link under supervision, and ends links (user disconnect, dial failure,
// drop, exit), giving back every route and DNS change through traffic
// steering each time.
//
// Everything runs on the GUI thread from the main window's buttons and
// timers:
//   btn_connClick / btn_conn2Click   the connect procedure (the second is
//                                    the line rotation's: it never arms
//                                    the automatic line change)
//   dialupstatus (1 s)               connected state or dial error
//   dialupcheck (17 s, once)         the watchdog: link-up or give up
//   Timer2 (1 s)                     the user-facing part of a link-up
//   rast12 (4 s)                     the traffic line
//   autodialstatus (20 s)            drop detection and automatic redial
//   btn_disconnClick / btn_disconn2Click   user disconnect (the second is
//                                    the rotation's: it leaves the
//                                    automatic line change running)
// The dial's state is read from the dial-up port's latest-state value, once
// per decision, as each handler names it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/latency_batch.h"
#include "engine/dialup_repair.h"
#include "service/hosts.h"
#include "session/context.h"
#include "session/subsystem.h"
#include "steering/traffic_steering.h"

namespace zavik::engine {

class ConnectionEngine : public session::Subsystem {
 public:
  // How long a hang-up may block the GUI thread.
  static constexpr int kHangUpWaitMs = 3000;
  // Change-list tags of the engine's changes to the machine.
  static constexpr std::string_view kEntryTag = "phonebook entry";
  static constexpr std::string_view kDialTag = "dial";
  // Automatic redials in one run of the program.
  static constexpr int kRedialLimit = 200;

  ConnectionEngine(Context& ctx, const service::ServiceHosts& hosts, steering::TrafficSteering& steering,
                   catalogue::LatencyBatch& batch);

  // Wires the buttons, menu items, Enter keys, mode buttons and timers.
  void attach() override;
  void detach() override;
  // The close box while a link is up: the close question (FormCloseQuery).
  bool closeQuery() override;
  // The exit teardown (FormClose): values saved, hotkey released, routes
  // and DNS put back, any link hung up, leftover batch files removed.
  void beforeExit() override;

  // ---- Connect ----
  void btn_connClick();
  void btn_conn2Click();
  // Hangs up this program's dial or link (bounded wait) and deletes the
  // temporary phonebook entry. Never reports anything.
  void hangupentry();
  // The first IPv4 address of a host name or dotted address.
  std::optional<std::string> hosttoip(const std::string& host);

  // ---- Dial outcome ----
  void dialupstatusTimer();
  void dialupcheckTimer();
  void Timer2Timer();

  // ---- Disconnect ----
  void btn_disconnClick();
  void btn_disconn2Click();
  // How many times the user's disconnect (btn_disconnClick) ran: a line
  // change that waited ends when it ran meanwhile.
  std::uint64_t userDisconnects() const { return userDisconnects_; }

  // ---- Link supervision ----
  void rast12Timer();
  void autodialstatusTimer();

  DialUpRepair& repair() { return repair_; }

  // How the exit teardown gives the line-change hotkey back (the line
  // rotation holds it); it runs before the routes and DNS are put back.
  void setReleaseHotkey(std::function<void()> release) { releaseHotkey_ = std::move(release); }

 private:
  void connect(bool armLineChange);
  void disconnect(bool stopLineChange);
  // Control sets of the main window.
  void enterBusy();
  void enterIdle();
  // Whether a connect that waited must stop: the program is ending, or the
  // window went idle (a disconnect, a failed dial's clean-up) or another
  // connect began while it waited.
  bool attemptEnded(std::uint64_t attempt) const;
  // An attempt that cannot go on ends through the disconnect, unless
  // something ended it already while a message was shown.
  void endAttempt(std::uint64_t attempt);
  // Dial credentials by line kind; false when the attempt ended.
  bool dialCredentials(platform::DialCredentials& credentials, std::uint64_t attempt);
  bool lineCheck(platform::DialCredentials& credentials, std::uint64_t attempt);
  void fillSecurity(platform::PhonebookEntry& entry);
  // The dial device of the current language.
  std::string deviceName(bool l2tp) const;
  // The entry or its credentials could not be written.
  void showConnectionHelp();
  // Named step sequences shared by the handlers.
  void linkUpSteps(bool fromWatchdog);
  void dialFailureCleanup();
  void releaseRoutesAndDns();
  void lineChangeKick();
  void showDialError(int code);
  void writeTrafficLine();
  void dropHandling();
  void saveSelections();
  // Deletes an entry; true when it is gone (or was never there).
  bool deleteEntryNamed(const std::string& name);
  // The temporary entry of the current dial, through its change entry.
  void deleteTemporaryEntry();

  Context& ctx_;
  const service::ServiceHosts& hosts_;
  steering::TrafficSteering& steering_;
  catalogue::LatencyBatch& batch_;
  DialUpRepair repair_;
  std::function<void()> releaseHotkey_;
  // Counts connect attempts: each connect and each entry into the idle set
  // begins a new one, so a connect that waited sees it is no longer current.
  std::uint64_t attempt_ = 0;
  std::uint64_t userDisconnects_ = 0;
};

}  // namespace zavik::engine
