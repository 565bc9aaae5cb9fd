#pragma once
// The helper's own undo journal: what the helper changed on the machine and
// has not yet taken back, kept on disk so that the next start of the helper
// (after a crash, a kill, a power cut) undoes it. The helper writes each
// record itself, from what it did and read: nothing a client sends becomes
// a record.
//
// Records (one line each):
//   route <14 numbers> <description>  a machine route the helper deleted
//                             (the local-network lock), with every field as
//                             the helper read it and the system's own
//                             description of it: created again from them
//   dns <adapter> <servers>   an adapter's DNS servers the helper replaced:
//                             written back ("-" for none)
//   entry <name>              a phonebook entry the helper wrote: deleted
//   process <pid> <start> <program>  a pppd or xl2tpd the helper started
//                             (pid and start time name one process): ended
//   ipv6-block                IPv6 to the Internet blocked (IpTables::
//                             blockIpv6): unblocked
// Routes the helper creates need no record: they carry the client's route
// protocol, so the kernel's table itself lists them (the start deletes
// every one).
//
// The file: lines "<crc> +<id> <record>" (written) and "<crc> -<id>" (struck
// off), where crc is the CRC-32 of the rest of the line in 8 hex digits.
// A call's lines (one, or several records at once) are written together and
// synced before it returns. A line without its line end (a write cut short)
// or whose CRC does not match is not read, so a file cut
// at any byte reads as its whole lines before the cut and is never misread.
// Once the struck-off lines outnumber the live ones (and there are more than
// a few), the file is rewritten with only the live records (a temporary
// file, synced, renamed over it): it never grows without bound.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ip_tables.h"
#include "platform/posix/unique_fd.h"

namespace zavik::helper {

struct UndoRecord {
  enum class Kind { Route, Dns, Entry, Process, Ipv6Block };
  Kind kind = Kind::Route;
  platform::RouteRecord route;  // Route
  std::string description;      // Route: IpTables::describeRoute's word (may be empty)
  std::string adapter;          // Dns
  std::string servers;          // Dns: the value to write back
  std::string name;             // Entry: the entry; Process: the program ("pppd", "xl2tpd")
  std::int64_t pid = 0;         // Process
  std::uint64_t startTime = 0;  // Process: clock ticks after boot (/proc/<pid>/stat field 22)
  bool operator==(const UndoRecord&) const = default;
};

// One record as its line's text (without CRC, id or line end); nothing
// for a record that does not parse.
std::string recordText(const UndoRecord& record);
std::optional<UndoRecord> parseRecordText(std::string_view text);

// What a journal's bytes hold: the live records by id, the highest id
// seen, and how many bytes of whole, readable lines come before anything
// that is cut off.
struct JournalContents {
  std::map<std::uint64_t, UndoRecord> live;
  std::uint64_t lastId = 0;
  std::size_t wholeBytes = 0;  // up to the end of the last whole line
  std::size_t lines = 0;       // whole lines read (written and struck off)
  std::size_t damaged = 0;     // whole lines not read (CRC, syntax)
};
JournalContents readJournal(std::string_view bytes);
// The line of a written record and of a strike.
std::string addedLine(std::uint64_t id, const UndoRecord& record);
std::string struckLine(std::uint64_t id);

// Thread-safe: the dial-up's watcher threads record the processes they see.
class UndoJournal {
 public:
  // The file; it is opened (created 0600, never through a symbolic link) at
  // the first call.
  explicit UndoJournal(std::filesystem::path file);

  // False when the file cannot be opened or is not a root-owned regular
  // file; every call then fails.
  bool open();
  std::map<std::uint64_t, UndoRecord> live();
  // Writes a record; its id, or nothing when it could not be written.
  std::optional<std::uint64_t> add(const UndoRecord& record);
  // Strikes a record off; false when that could not be written.
  bool strike(std::uint64_t id);
  // Several records in one write and one sync: their ids, or nothing when
  // they could not be written (then none is).
  std::optional<std::vector<std::uint64_t>> addAll(const std::vector<UndoRecord>& records);
  // Strikes several records off with one write and one sync.
  bool strikeAll(const std::vector<std::uint64_t>& ids);
  // Lines in the file now (for the tests of compaction).
  std::size_t lines();
  const std::filesystem::path& file() const { return file_; }

 private:
  bool openLocked();
  // Appends whole lines (how many) and syncs them.
  bool append(const std::string& text, std::size_t lines);
  void compactIfWorthIt();

  std::filesystem::path file_;
  std::mutex mutex_;
  platform::posix::UniqueFd fd_;
  bool opened_ = false;
  bool usable_ = false;
  std::map<std::uint64_t, UndoRecord> live_;
  std::uint64_t lastId_ = 0;
  std::size_t lines_ = 0;
};

}  // namespace zavik::helper
