#pragma once
// Dial-up port: the operating system's dial-up networking as the connection
// engine uses it. A connect writes a temporary VPN entry into the all-users
// phonebook, stores its credentials, loads them back as dial parameters and
// starts an asynchronous dial; the outcome is watched by polling the latest
// connection state from the engine's timers.
//
// Threads. Every call is made on the GUI thread. A dial's state changes are
// produced elsewhere (a thread of the dial-up service); the backend stores
// each change into one latest-state value that connectState() reads, so the
// engine sees one whole value at a time and decides on what it read once.
// Calls return at once unless their contract names a wait.
//
// Results are 0 for success, else an error code in the system's dial-up
// numbering (600 and above; a few general system codes below that, listed
// here). errorText() gives the text for one.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace zavik::platform {

// A dial in progress or a link; 0 is none. Handles are never reused within a run.
using DialHandle = std::uint64_t;

// Values of the connection state (connectState()). Between the start of a
// dial and its end it holds a progress state (0 to 30, or 4096 and above for
// paused states), then kConnected, or the dial-up error code (600 to 1000)
// that ended the dial. kDisconnected is a link (or dial) that went down.
inline constexpr int kDialOpenPort = 0;
inline constexpr int kDialConnectDevice = 2;
inline constexpr int kDialAuthenticate = 5;
inline constexpr int kDialAuthenticated = 14;
inline constexpr int kDialConnected = 8192;
inline constexpr int kDialDisconnected = 8193;

// Result codes the port names.
inline constexpr int kDialInvalidHandle = 6;            // no such dial or link
inline constexpr int kDialInvalidName = 123;            // not usable as an entry name
inline constexpr int kDialAlreadyExists = 183;          // an entry of that name exists
inline constexpr int kDialWaitTimedOut = 258;           // a hang-up not finished within its wait
inline constexpr int kDialEntryNotFound = 623;          // no phonebook entry of that name
inline constexpr int kDialAuthenticationFailed = 691;   // user name or password refused

// Phonebook location of the entries the engine writes.
enum class Phonebook { AllUsers };

// VPN strategy: which tunnel the system tries.
inline constexpr int kVpnPptpFirst = 2;
inline constexpr int kVpnL2tpOnly = 3;

// The properties of one VPN phonebook entry. Defaults are the PPP defaults
// (TCP/IP, header compression and the remote default gateway on); the
// engine sets the rest for every dial.
struct PhonebookEntry {
  std::string deviceType = "vpn";
  std::string deviceName;             // e.g. "WAN Miniport (PPTP)"
  int vpnStrategy = kVpnPptpFirst;
  std::string localPhoneNumber;       // the VPN server's address
  bool previewUserPw = false;
  bool previewPhoneNumber = false;
  bool requireDataEncryption = false;
  bool promoteAlternates = false;
  bool ipEnabled = true;              // TCP/IP
  bool headerCompression = true;
  bool softwareCompression = false;
  bool remoteDefaultGateway = true;   // all traffic through the link
  bool custom = false;
  int entryType = 2;                  // 2: a VPN entry
  int encryptionType = 3;             // 3 optional, 2 128-bit
  bool requirePap = false;
  bool requireEncryptedPassword = false;
  bool requireChap = false;
  bool requireMsChap = false;
  bool requireMsChap2 = false;

  bool operator==(const PhonebookEntry&) const = default;
};

struct DialCredentials {
  std::string userName;
  std::string password;
};

// What a dial needs: the entry and the credentials stored for it.
struct DialParams {
  std::string entryName;
  std::string userName;
  std::string password;
};

// The start of a dial: error 0 and the handle, or the code and handle 0.
struct DialStart {
  int error = 0;
  DialHandle handle = 0;
  bool ok() const { return error == 0; }
};

struct TrafficCounters {
  std::uint64_t bytesSent = 0;
  std::uint64_t bytesReceived = 0;
  bool operator==(const TrafficCounters&) const = default;
};

struct ActiveConnection {
  DialHandle handle = 0;
  std::string entryName;
};

class DialUp {
 public:
  virtual ~DialUp() = default;

  // ---- Phonebook ----
  // Creates or replaces the entry `name` with every property of `entry`.
  // kDialInvalidName for an unusable name; another code when the phonebook
  // cannot be written.
  virtual int writeEntry(Phonebook book, const std::string& name, const PhonebookEntry& entry) = 0;
  // Stores the credentials a dial of the entry uses. kDialEntryNotFound
  // without the entry.
  virtual int storeCredentials(Phonebook book, const std::string& name, const DialCredentials& credentials) = 0;
  // Loads the dial parameters stored for the entry into `params`.
  // kDialEntryNotFound without the entry (params then untouched).
  virtual int loadDialParams(Phonebook book, const std::string& name, DialParams& params) = 0;
  // 0 when `name` is free and usable for a new entry; kDialAlreadyExists when
  // an entry has it; kDialInvalidName when it is not a usable name.
  virtual int validateName(Phonebook book, const std::string& name) = 0;
  // Reads the properties of the entry into `entry` (the phone number as the
  // system keeps it, e.g. for reports about the link). kDialEntryNotFound
  // without the entry (entry then untouched).
  virtual int readEntry(Phonebook book, const std::string& name, PhonebookEntry& entry) = 0;
  // Deletes the entry; kDialEntryNotFound when there is none. A link dialled
  // from the entry stays up without it.
  virtual int deleteEntry(Phonebook book, const std::string& name) = 0;

  // ---- Dials and links ----
  // Starts an asynchronous dial of the entry named in `params` with its
  // credentials. Returns at once: a handle (the dial goes on, its states
  // arrive through connectState()) or the code of a dial that could not start
  // (e.g. kDialEntryNotFound). The latest state becomes kDialOpenPort.
  virtual DialStart dial(Phonebook book, const DialParams& params) = 0;
  // The latest connection state: a progress state, kDialConnected,
  // kDialDisconnected, or the error code that ended the last dial. Written
  // by the dials' state changes (on any thread) and by queryState(); one
  // atomic value, never torn. 0 before any dial.
  virtual int connectState() const = 0;
  // Asks the system for the state of `handle` now and stores it as the
  // latest state; returns it. A handle of 0 or one no longer known (hung up)
  // gives and stores 0, which is neither connected nor disconnected nor an error.
  virtual int queryState(DialHandle handle) = 0;
  // The text for a connection state value (a state, or the error code it
  // holds). kDialConnected reads "Connected/Online" in every backend.
  virtual std::string stateText(int state) const;
  // The text for a result code of a call.
  virtual std::string errorText(int code) const;
  // Hangs up a dial or a link and waits until it is down, checking every
  // 50 ms, for at most waitMs; the GUI thread is blocked meanwhile (messages
  // are not processed). 0 when it went down in time; kDialWaitTimedOut when
  // not (it still goes down later: the handle is released either way);
  // kDialInvalidHandle for 0 or an unknown handle. With reportState the end
  // reaches connectState() as kDialDisconnected; without it the latest
  // state is left alone.
  virtual int hangUp(DialHandle handle, int waitMs, bool reportState) = 0;
  // The first dial or link the system lists (this program's or another's),
  // with the name of the entry it was dialled from.
  virtual std::optional<ActiveConnection> activeConnection() = 0;

  // ---- Link data ----
  // The link's projection: the client IPv4 address the server assigned
  // (network order, as in ip_tables.h); nothing while the link is not up.
  virtual std::optional<std::uint32_t> clientAddress(DialHandle handle) = 0;
  // Bytes sent and received on the link since it was dialled or since the
  // last resetTraffic; zeros for an unknown handle. Counters are 64-bit: a
  // long session passes 2^32 bytes.
  virtual TrafficCounters traffic(DialHandle handle) = 0;
  // Counts the link's traffic from zero again.
  virtual void resetTraffic(DialHandle handle) = 0;
};

// The latest-state value shared between the thread a backend learns of state
// changes on and the GUI thread that polls it.
class LatestDialState {
 public:
  void store(int state) { value_.store(state, std::memory_order_release); }
  int load() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<int> value_{0};
};

// The texts every backend shares for states and codes.
std::string dialStateText(int state);
std::string dialErrorText(int code);

}  // namespace zavik::platform
