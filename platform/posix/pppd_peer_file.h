#pragma once
// A phonebook entry as pppd and xl2tpd read it. One file per entry in the
// phonebook folder: the entry's properties on "#@key value" comment lines
// (pppd skips them; readEntry reads them back) and the pppd options they
// stand for, the credentials included (the file is root-only, 0600). Mode 1
// (PPTP) dials `pppd file <peer file> nodetach` with pptp as its pty; mode 2
// (L2TP) hands the same file to xl2tpd as the LAC's pppoptfile.
//
// Pure text functions: no files, no processes.
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialup.h"

namespace zavik::platform::posix {

// Entry names become file and link names: not empty, at most 200 bytes, no
// path, wildcard or control characters, no leading dot and no "..".
bool usableEntryName(std::string_view name);
// The file name of an entry: its link name (below) and ".peer". Link names
// are case folded: entry names are case-insensitive, as in the system's
// phonebook; the spelling as written is kept inside the file.
std::string peerFileName(std::string_view name);
// pppd's link name for an entry (its pid file is ppp-<link>.pid) and the
// xl2tpd LAC name: "zavik-" and the name when it is made of letters, digits,
// '.', '_' and '-' only (at most 48 bytes), else "zavik-h" and a hash.
std::string linkNameOf(std::string_view name);
// The entry name a link name spells, when it spells one (not for hashes).
std::optional<std::string> entryNameOfLink(std::string_view link);
inline constexpr std::string_view kLinkPrefix = "zavik-";

// One word as pppd's option parser reads it: in double quotes, with
// backslash, quote and control bytes escaped (octal), so no user name or
// password ends a word, starts a comment or adds an option.
std::string pppdWord(std::string_view text);
// A text as one word of printable ASCII (bytes outside it, blanks and '%'
// as %XX, uppercase), so it never ends its line or word: the peer file's
// property values, the helper's journal records. Read back: nothing for a
// malformed escape.
std::string wordText(std::string_view text);
std::optional<std::string> textOfWord(std::string_view word);

// The server address is put into pptp's command line and xl2tpd's config:
// host names and IP literals only.
bool usableServerAddress(std::string_view address);
// pppd keeps at most 255 bytes of a user name or password and ends them at
// a NUL byte: longer ones, or one with a NUL, would be dialled cut short
// while the caller believes it dialled what it gave. They are refused.
inline constexpr std::size_t kMaxPppdCredentialBytes = 255;
bool usableCredentials(const DialCredentials& credentials);

struct PeerFileOptions {
  std::string pptpPath = "/usr/sbin/pptp";
  // Mode 2: where pppd (started by xl2tpd) logs; the backend reads its
  // progress from there. Empty: no logfile line.
  std::string l2tpLogFile;
};

// The whole peer file of an entry. Credentials are written only when given.
std::string peerFileText(std::string_view name, const PhonebookEntry& entry,
                         const std::optional<DialCredentials>& credentials, const PeerFileOptions& options = {});

// What a peer file holds, read back.
struct ParsedPeerFile {
  std::string name;  // as written
  PhonebookEntry entry;
  std::optional<DialCredentials> credentials;
};
std::optional<ParsedPeerFile> parsePeerFile(std::string_view text);

// The xl2tpd LAC section of a mode-2 entry.
std::string lacSectionText(std::string_view name, std::string_view server, std::string_view optionsFile);

}  // namespace zavik::platform::posix
