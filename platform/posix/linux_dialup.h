#pragma once
// The dial-up port on Linux: pppd with pptp as its pty for PPTP entries
// (mode 1), xl2tpd as LAC starting pppd for L2TP-only entries (mode 2).
// docs/DIALUP-LINUX.md maps every operation to what happens here. It runs
// in zavik-helper, as root (pppd and xl2tpd need it); clients reach it
// through the helper's protocol (helper_dialup.h).
//
// Phonebook: one root-only peer file per entry (pppd_peer_file.h) in the
// phonebook folder (0700, files 0600), the credentials in it as pppd's
// `user` and `password` options (at most 255 bytes, no NUL: pppd would cut
// them unseen, so they are refused).
//
// Dials: dial() checks and starts, then returns; a watcher thread per dial
// reads pppd's output (mode 1: a pipe; mode 2: pppd's log file), turns its
// lines into states, reaps pppd and maps its exit status (pppd_progress.h).
// States reach the GUI thread through the LatestDialState. Only hangUp()
// blocks, for at most its wait.
//
// Processes: pppd and xl2tpd start with a clean environment
// (child_process.h). Every signal goes through a pidfd on the process the
// backend started: mode 1's pppd is its child, mode 2's pppd is taken only
// when its pid file names a child of the backend's own xl2tpd. Each process
// started and ended is reported (processStarted, processEnded), so the
// helper's journal can end it after a crash of the helper.
//
// A remote default gateway (all-traffic entries): pppd adds no default
// route; when the link is up the watcher adds the host route that keeps the
// server outside the link where the server is beyond a gateway, then the
// pair of routes of all_traffic_routes.h on its interface, and only then
// reports it connected (dialup_routes.h). Routes refused: the link is ended
// and the dial ends with 633 (as a drop, 8193, when they are refused again
// after IPCP came up again). The server's host route is removed once pppd
// is gone, before the dial's end is reported, whichever way the link ended.
//
// Construction does nothing on the machine: folders are made on the first
// write, processes started by dials.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialup.h"
#include "platform/log.h"
#include "platform/posix/child_process.h"
#include "platform/posix/dialup_routes.h"
#include "platform/posix/netlink_ip_tables.h"
#include "platform/posix/xl2tpd_control.h"

namespace zavik::platform::posix {

class LinuxDialUp : public DialUp {
 public:
  struct Config {
    std::string phonebookDir = "/var/lib/zavik/phonebook";
    // The backend's own run files: xl2tpd's config, control pipe and pid
    // file, mode-2 pppd logs.
    std::string runDir = "/run/zavik/dialup";
    std::string pppdPidDir = "/run";  // where pppd writes ppp-<link>.pid
    std::string pppdPath = "/usr/sbin/pppd";
    std::string pptpPath = "/usr/sbin/pptp";
    std::string xl2tpdPath = "/usr/sbin/xl2tpd";
    int xl2tpdPort = 1701;
    // Kernel PPP: without this device every dial ends at once with 633.
    std::string pppDevice = "/dev/ppp";
    std::string sysClassNet = "/sys/class/net";
    std::string procDir = "/proc";
    // A mode-2 dial whose pppd has not started by then ends with 800.
    int l2tpStartTimeoutMs = 30000;
    // Adds the routes that send all traffic through the interface of a
    // link that came up (all_traffic_routes.h): 0 or the IP-table port's
    // error code. Called on a watcher thread. Empty: over rtnetlink, with
    // the backend's own socket.
    std::function<int(const std::string& iface)> allTrafficRoutes;
    // Adds the host route that keeps an all-traffic link's server outside
    // the link (all_traffic_routes.h) for the server as the entry names it
    // (a host name is resolved first). Called on a watcher thread before
    // allTrafficRoutes, once per dial: 0 and `ours` set when the route is
    // the backend's to remove, 0 and `ours` empty when none is needed or the
    // machine has one; else the IP-table port's error code. Empty: over
    // rtnetlink, with the backend's own socket.
    std::function<int(const std::string& server, std::optional<RouteRecord>& ours)> addServerRoute;
    // Removes a route addServerRoute made, once the link has ended: 0 or the
    // port's error code (1168: gone already). Empty: over rtnetlink.
    std::function<int(const RouteRecord& route)> removeServerRoute;
    // Where the backend says what the machine refused; may be null.
    Log* log = nullptr;
    // Told every process the backend started (once it is known: mode 2's
    // pppd when its pid file appears) and every one that ended; from any
    // thread. May be empty.
    std::function<void(const StartedProcess&)> processStarted;
    std::function<void(const StartedProcess&)> processEnded;
    // Told every value stored as the latest connection state, in the order
    // stored, from any thread (the helper sends them on to its client).
    std::function<void(int state)> latestStateChanged;
  };

  explicit LinuxDialUp(Config config);
  LinuxDialUp() : LinuxDialUp(Config{}) {}
  // Stops the watchers; links stay up (the helper's journal ends them).
  ~LinuxDialUp() override;
  LinuxDialUp(const LinuxDialUp&) = delete;
  LinuxDialUp& operator=(const LinuxDialUp&) = delete;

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

  // Result codes of phonebook writes and reads beside the port's own.
  static constexpr int kInvalidParameter = 87;  // a server address pppd or xl2tpd cannot take
  static constexpr int kCannotOpenPhonebook = 621;
  static constexpr int kCannotWritePhonebook = 624;
  static constexpr int kNoKernelPpp = 633;
  static constexpr int kBusy = 602;  // a mode-2 dial is active (one xl2tpd configuration at a time)
  // The link came up but its all-traffic routes were refused: a fault of
  // the machine, not of the line.
  static constexpr int kRoutesRefused = 633;

  const Config& config() const { return config_; }
  std::string peerFilePath(const std::string& name) const;
  // The interface of a dial's link once pppd named it ("ppp0").
  std::string interfaceOf(DialHandle handle);

 private:
  struct Dial;
  Dial* live(DialHandle handle);
  std::shared_ptr<Dial> newDial(const std::string& entryName, const std::string& link);
  void watchPppd(Dial& dial, int outFd);
  void watchL2tp(Dial& dial);
  void onLine(Dial& dial, std::string_view line);
  void finish(Dial& dial, int end);
  void setState(Dial& dial, int state);
  void routeAllTraffic(Dial& dial);
  void removeServerRoute(Dial& dial);
  void stopLink(Dial& dial);
  bool startL2tp(Dial& dial);
  void stopXl2tpdIfIdle();
  void takeL2tpPppd(Dial& dial, const std::string& pidPath);
  void publish(int state);
  void started(const std::optional<StartedProcess>& process);
  void ended(const std::optional<StartedProcess>& process);
  std::optional<std::string> readPeerFile(const std::string& name, int& error) const;
  int writePeerFile(const std::string& name, const std::string& text);

  Config config_;
  LatestDialState latest_;
  std::mutex mutex_;  // dials_ and every Dial's fields
  std::vector<std::shared_ptr<Dial>> dials_;
  DialHandle nextHandle_ = 0x20001;
  std::atomic<bool> stopping_{false};
  std::mutex l2tpMutex_;  // xl2tpd_
  Xl2tpd xl2tpd_;
  DialRoutes routes_;
};

}  // namespace zavik::platform::posix
