#pragma once
// The simulated machine's dial-up networking: an all-users phonebook,
// stored credentials, and dials that move through their states on the event
// loop's clock (virtual time in tests, real time in the demo). What a dial
// does is scripted per VPN server address (the entry's phone number):
// connect after N ms, fail with a code, never settle, refuse to start; a
// link can drop after N ms and carries traffic at a given rate.
//
// While a link is up the machine has its VPN adapter with the client address
// (SimIpTables::raiseVpnAdapter); it goes when the link is hung up or drops.
//
// An L2TP-only entry dials only when the dial-up service runs with
// "ProhibitIpSec" = 1 under its Parameters key: the value is read when the
// service starts (construction, serviceStarted()), as on Windows, so writing
// it changes nothing until the service is restarted. Otherwise the dial fails
// with 789 after its scripted time.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialup.h"
#include "platform/event_loop.h"
#include "platform/loop_timer.h"
#include "platform/registry.h"
#include "platform/sim/sim_ip_tables.h"

namespace zavik::platform::sim {

class SimDialUp : public DialUp {
 public:
  // The dial-up service's parameters key (HKEY_LOCAL_MACHINE).
  static constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
  static constexpr const char* kProhibitIpSec = "ProhibitIpSec";
  static constexpr int kL2tpSecurityFailed = 789;

  // What a dial to one server does.
  struct Script {
    enum class Kind { Connect, Fail, NeverSettle, RefuseStart };
    Kind kind = Kind::Connect;
    int afterMs = 3000;        // until connected or failed; the pace of progress for NeverSettle
    int errorCode = 0;         // Fail, RefuseStart
    std::uint32_t clientAddress = 0x0A00080A;  // 10.8.0.10
    std::optional<int> dropAfterMs;            // link drops this long after coming up
    std::uint64_t sentPerSecond = 0;
    std::uint64_t receivedPerSecond = 0;
    int hangUpMs = 0;          // how long the link takes to go down after a hang-up

    static Script connectAfter(int ms, std::uint32_t clientAddress = 0x0A00080A);
    static Script failAfter(int ms, int code);
    static Script neverSettle(int progressMs = 3000);
    static Script refuseStart(int code);
    Script& dropAfter(int ms) { dropAfterMs = ms; return *this; }
    Script& traffic(std::uint64_t sentBps, std::uint64_t receivedBps) {
      sentPerSecond = sentBps, receivedPerSecond = receivedBps;
      return *this;
    }
    Script& hangUpTakes(int ms) { hangUpMs = ms; return *this; }
  };

  SimDialUp(EventLoop& loop, SimIpTables& tables, Registry& registry);
  ~SimDialUp() override;
  SimDialUp(const SimDialUp&) = delete;
  SimDialUp& operator=(const SimDialUp&) = delete;

  // ---- Scripts and machine set-up ----
  void script(const std::string& server, Script script);
  // For servers without a script (at start: connect after 3000 ms).
  void setDefaultScript(Script script) { default_ = std::move(script); }
  // Entry and credential writes fail with `code` (0: they work again).
  void refuseEntryWrites(int code) { refuseEntries_ = code; }
  void refuseCredentialWrites(int code) { refuseCredentials_ = code; }
  // How a blocking wait passes on the loop's clock (VirtualEventLoop::stall
  // in tests). Without one a blocking wait takes no time on the clock.
  void setBlockingWait(std::function<void(int ms)> stall) { stall_ = std::move(stall); }
  // Creates the dial-up service's Parameters key (a machine with dial-up networking).
  static void installParametersKey(Registry& registry);
  // The dial-up service (re)started: reads "ProhibitIpSec" again.
  void serviceStarted();
  bool ipSecProhibited() const { return ipSecProhibited_; }
  // A connection another program dialled (up, no adapter of ours); listed
  // by activeConnection() until hung up.
  DialHandle addOtherConnection(const std::string& entryName);
  // The system reports a state for a dial from a thread of its own. Safe to
  // call from any thread: the change is handed to the loop's thread, where it
  // takes effect as a scripted one does (adapter first, then the state).
  void reportState(DialHandle handle, int state);

  // ---- DialUp ----
  int writeEntry(Phonebook book, const std::string& name, const PhonebookEntry& entry) override;
  int storeCredentials(Phonebook book, const std::string& name, const DialCredentials& credentials) override;
  int loadDialParams(Phonebook book, const std::string& name, DialParams& params) override;
  int validateName(Phonebook book, const std::string& name) override;
  int readEntry(Phonebook book, const std::string& name, PhonebookEntry& entry) override;
  int deleteEntry(Phonebook book, const std::string& name) override;
  DialStart dial(Phonebook book, const DialParams& params) override;
  int connectState() const override { return latest_.load(); }
  int queryState(DialHandle handle) override;
  int hangUp(DialHandle handle, int waitMs, bool reportState) override;
  std::optional<ActiveConnection> activeConnection() override;
  std::optional<std::uint32_t> clientAddress(DialHandle handle) override;
  TrafficCounters traffic(DialHandle handle) override;
  void resetTraffic(DialHandle handle) override;

  // ---- For assertions ----
  std::optional<PhonebookEntry> entry(const std::string& name) const;
  std::optional<DialCredentials> credentials(const std::string& name) const;
  std::vector<std::string> entryNames() const;
  struct DialRecord {
    DialHandle handle = 0;
    std::string server;
    DialParams params;
    PhonebookEntry entry;  // as it stood when dialled
    std::int64_t startedAtMs = 0;
  };
  // Every dial that started, oldest first.
  const std::vector<DialRecord>& dials() const { return records_; }
  // Every state a dial took (scripted, reported or at hang-up), oldest first.
  struct StateChange {
    DialHandle handle;
    int state;
    std::int64_t atMs;
    bool operator==(const StateChange&) const = default;
  };
  const std::vector<StateChange>& stateChanges() const { return changes_; }
  std::vector<int> statesOf(DialHandle handle) const;
  // Handles not hung up yet (dialling, up, or ended but not released).
  std::size_t openHandles() const;
  // The link (or dial) of the handle is down and the handle released.
  bool released(DialHandle handle) const;
  // Forgets the dial and state records and the dials that are over (hung
  // up and ended), so a long run measures the client's memory, not this
  // machine's history.
  void forgetHistory();

 private:
  struct Dial;
  struct StoredEntry {
    std::string name;  // spelling as written
    PhonebookEntry entry;
    DialCredentials credentials;
  };
  static std::string keyOf(const std::string& name);
  Dial* live(DialHandle handle);
  void schedule(Dial& dial);
  void step(Dial& dial);
  void apply(Dial& dial, int state, bool report = true);
  void finishHangUp(Dial& dial, bool report);
  TrafficCounters rawTraffic(const Dial& dial) const;

  EventLoop& loop_;
  SimIpTables& tables_;
  Registry& registry_;
  LatestDialState latest_;
  std::map<std::string, StoredEntry> entries_;  // by lower-case name
  std::map<std::string, Script> scripts_;
  Script default_;
  int refuseEntries_ = 0;
  int refuseCredentials_ = 0;
  bool ipSecProhibited_ = false;
  std::function<void(int)> stall_;
  std::vector<std::unique_ptr<Dial>> dialsAlive_;  // kept for the run: timers point into them
  std::vector<DialRecord> records_;
  std::vector<StateChange> changes_;
  DialHandle nextHandle_ = 0x10001;
  std::optional<DialHandle> adapterOwner_;
  // Posted reports check this before touching a destroyed object.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zavik::platform::sim
