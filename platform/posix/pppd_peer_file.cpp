/*
 * Turns a phonebook entry into the text of its pppd peer file and back, and derives the file, link
 * and xl2tpd section names from the entry name. Three property tables (texts, ints, bools) drive
 * both peerFileText, which writes each as a "#@key value" line, and parsePeerFile, which reads
 * them back, so a row added there is written and read alike. Values go through wordText and
 * textOfWord, credentials through pppdWord and unquoteWord, and linkNameOf gives the one name the
 * file, pppd's linkname and ipparam, and the LAC section share.
 */
#include "platform/posix/pppd_peer_file.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace zavik::platform::posix {
namespace {

// Bytes 0x00 to 0x1f and DEL count as control; bytes of 0x80 and up do not.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool isLinkChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// ASCII-only folding; any other byte, UTF-8 included, is kept as is.
char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string hex64(std::uint64_t v) {
  // Sixteen zero-padded lowercase hex digits and the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The word pppdWord() wrote, read back (only that form: a quoted word).
std::optional<std::string> unquoteWord(std::string_view text) {
  // An unescaped quote inside, a lone trailing backslash or a short octal escape refuses the whole
  // word.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      if (text[i] == '"') return std::nullopt;
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    const char c = text[i];
    // Octal escapes are exactly three digits, as pppdWord writes them; the loop leaves i one past
    // the last digit, so it steps back before the for loop's own increment.
    if (c >= '0' && c <= '7') {
      if (i + 2 >= text.size()) return std::nullopt;
      int v = 0;
      for (int k = 0; k < 3; ++k, ++i) {
        if (text[i] < '0' || text[i] > '7') return std::nullopt;
        v = v * 8 + (text[i] - '0');
      }
      --i;
      out += static_cast<char>(v);
    } else {
      out += c;
    }
  }
  return out;
}

struct BoolProperty {
  const char* key;
  bool PhonebookEntry::*member;
};
// The key strings are the file format: a renamed key is skipped when an older file is read,
// leaving that property at its default.
constexpr std::array kBools{
    BoolProperty{"previewUserPw", &PhonebookEntry::previewUserPw},
    BoolProperty{"previewPhoneNumber", &PhonebookEntry::previewPhoneNumber},
    BoolProperty{"requireDataEncryption", &PhonebookEntry::requireDataEncryption},
    BoolProperty{"promoteAlternates", &PhonebookEntry::promoteAlternates},
    BoolProperty{"ipEnabled", &PhonebookEntry::ipEnabled},
    BoolProperty{"headerCompression", &PhonebookEntry::headerCompression},
    BoolProperty{"softwareCompression", &PhonebookEntry::softwareCompression},
    BoolProperty{"remoteDefaultGateway", &PhonebookEntry::remoteDefaultGateway},
    BoolProperty{"custom", &PhonebookEntry::custom},
    BoolProperty{"requirePap", &PhonebookEntry::requirePap},
    BoolProperty{"requireEncryptedPassword", &PhonebookEntry::requireEncryptedPassword},
    BoolProperty{"requireChap", &PhonebookEntry::requireChap},
    BoolProperty{"requireMsChap", &PhonebookEntry::requireMsChap},
    BoolProperty{"requireMsChap2", &PhonebookEntry::requireMsChap2},
};
struct IntProperty {
  const char* key;
  int PhonebookEntry::*member;
};
constexpr std::array kInts{
    IntProperty{"vpnStrategy", &PhonebookEntry::vpnStrategy},
    IntProperty{"entryType", &PhonebookEntry::entryType},
    IntProperty{"encryptionType", &PhonebookEntry::encryptionType},
};
struct TextProperty {
  const char* key;
  std::string PhonebookEntry::*member;
};
constexpr std::array kTexts{
    TextProperty{"deviceType", &PhonebookEntry::deviceType},
    TextProperty{"deviceName", &PhonebookEntry::deviceName},
    TextProperty{"localPhoneNumber", &PhonebookEntry::localPhoneNumber},
};

std::optional<int> parseInt(std::string_view text) {
  // At most nine characters, sign included, so v never leaves int's range: 999999999 fits.
  if (text.empty() || text.size() > 9) return std::nullopt;
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// The authentication protocols the entry allows. None named: all of them.
void writeAuthOptions(std::string& out, const PhonebookEntry& e, bool mppe) {
  const bool any = e.requirePap || e.requireChap || e.requireMsChap || e.requireMsChap2;
  // Example: only requireMsChap2 set gives refuse-pap, refuse-chap and refuse-mschap; none set
  // allows all four unless the two rules below refuse PAP or CHAP.
  bool pap = !any || e.requirePap, chap = !any || e.requireChap;
  const bool mschap = !any || e.requireMsChap, mschap2 = !any || e.requireMsChap2;
  // A clear-text password is refused when the entry asks for an encrypted
  // one; MPPE keys come only from MS-CHAP, so encryption refuses PAP and CHAP.
  if (e.requireEncryptedPassword || mppe) pap = false;
  if (mppe) chap = false;
  if (!pap) out += "refuse-pap\n";
  if (!chap) out += "refuse-chap\n";
  if (!mschap) out += "refuse-mschap\n";
  if (!mschap2) out += "refuse-mschap-v2\n";
  // EAP is refused whatever the entry says.
  out += "refuse-eap\n";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string wordText(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
    // Example: "a b%" becomes a%20b%25, and byte 0xC3 becomes %C3.
    if (c <= 0x20 || c >= 0x7f || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> textOfWord(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Any byte other than '%' is taken as is; escapes accept either case of hex digit and need
    // both digits, so a trailing "%4" is refused.
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool usableEntryName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos) return false;
  for (unsigned char c : name)
    if (isControl(c)) return false;
  return true;
}

std::string peerFileName(std::string_view name) { return linkNameOf(name) + ".peer"; }

std::string linkNameOf(std::string_view name) {
  // Example: Office-VPN is literal and gives zavik-office-vpn; "My VPN" has a space and gives
  // zavik-h and sixteen hex digits. Length is checked before folding, which keeps it.
  bool literal = !name.empty() && name.size() <= 48;
  for (char c : name) literal = literal && isLinkChar(c);
  std::string folded;
  for (char c : name) folded += foldCase(c);
  if (literal) return std::string(kLinkPrefix) + folded;
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  // The hash runs over the folded bytes, so names differing only in ASCII case share one link and
  // one file.
  for (unsigned char c : folded) h = (h ^ c) * 1099511628211ull;
  return std::string(kLinkPrefix) + "h" + hex64(h);
}

std::optional<std::string> entryNameOfLink(std::string_view link) {
  if (!link.starts_with(kLinkPrefix)) return std::nullopt;
  link.remove_prefix(kLinkPrefix.size());
  if (link.empty()) return std::nullopt;
  // A rest of 'h' and sixteen hex digits is read as a hash, whatever name produced it; any other
  // rest is returned folded, as linkNameOf wrote it, not in the entry's spelling.
  if (link.size() == 17 && link.front() == 'h') {
    bool hex = true;
    for (char c : link.substr(1)) hex = hex && hexDigit(c) >= 0;
    if (hex) return std::nullopt;
  }
  return std::string(link);
}

std::string pppdWord(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    // Example: a"b becomes "a\"b", and byte 0x01 becomes \001; bytes from 0x80 up are copied
    // unchanged.
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (isControl(c)) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool usableServerAddress(std::string_view address) {
  // A leading '-' would reach pptp's command line looking like an option; ':' lets IPv6 literals
  // through.
  if (address.empty() || address.size() > 253 || address.front() == '-') return false;
  for (char c : address)
    if (!isLinkChar(c) && c != ':') return false;
  return true;
}

bool usableCredentials(const DialCredentials& c) {
  for (const std::string* text : {&c.userName, &c.password})
    if (text->size() > kMaxPppdCredentialBytes || text->find('\0') != std::string::npos) return false;
  return true;
}

std::string peerFileText(std::string_view name, const PhonebookEntry& e,
                         const std::optional<DialCredentials>& credentials, const PeerFileOptions& options) {
  // The #@ property lines come first, in table order (texts, ints, bools); parsePeerFile does not
  // depend on that order.
  std::string out = "# Phonebook entry of the Zavik client, rewritten on every change of the entry.\n";
  out += "#@name " + wordText(name) + "\n";
  for (const auto& p : kTexts) out += std::string("#@") + p.key + " " + wordText(e.*p.member) + "\n";
  for (const auto& p : kInts) out += std::string("#@") + p.key + " " + std::to_string(e.*p.member) + "\n";
  for (const auto& p : kBools) out += std::string("#@") + p.key + " " + (e.*p.member ? "1" : "0") + "\n";

  // Any strategy other than kVpnL2tpOnly is written as PPTP.
  const bool l2tp = e.vpnStrategy == kVpnL2tpOnly;
  const std::string link = linkNameOf(name);
  out += "linkname " + link + "\n";
  out += "ipparam " + link + "\n";
  // pptp adds a host route to the server unless told not to, and leaves it
  // behind when the link ends (pppd ends it with a signal): a route nobody
  // undoes. The machine's default route is never taken away (all traffic
  // goes through the link by two narrower routes), so it is not needed.
  if (!l2tp && usableServerAddress(e.localPhoneNumber))
    out += "pty " + pppdWord(options.pptpPath + " " + e.localPhoneNumber + " --nolaunchpppd --nohostroute") + "\n";
  // The client authenticates itself; the server is not asked to.
  out += "noauth\nmaxfail 1\n";
  if (credentials) {
    out += "user " + pppdWord(credentials->userName) + "\n";
    out += "password " + pppdWord(credentials->password) + "\n";
  }
  // Plain L2TP carries no MPPE: its encryption would be IPsec's, which
  // mode 2 switches off.
  const bool mppe = !l2tp && (e.requireDataEncryption || e.encryptionType == 2);
  writeAuthOptions(out, e, mppe);
  if (mppe) out += "require-mppe-128\n";
  if (l2tp) out += "noccp\nlcp-max-terminate 1\n";
  if (l2tp && !options.l2tpLogFile.empty()) out += "logfile " + pppdWord(options.l2tpLogFile) + "\n";
  // Windows' software compression (MPPC) has no pppd counterpart; BSD and
  // deflate compression are never offered by the servers.
  out += "nobsdcomp\nnodeflate\n";
  if (!e.headerCompression) out += "novj\nnovjccomp\n";
  if (!e.ipEnabled) out += "noip\n";
  // pppd's default route is added only where the machine has none, and its
  // replacement takes the machine's own away until pppd restores it, which
  // a killed pppd never does. A remote default gateway is the backend's
  // pair of routes on the link's interface instead (LinuxDialUp).
  out += "nodefaultroute\n";
  // Echo requests every 10 seconds; three unanswered end the link, which pppd reports as exit
  // status 15.
  out += "lcp-echo-interval 10\nlcp-echo-failure 3\n";
  return out;
}

std::optional<ParsedPeerFile> parsePeerFile(std::string_view text) {
  // Lines are read one by one, the last newline optional; a later line overrides an earlier one
  // for the same key, and unknown #@ keys and other option lines are skipped. Only a #@name line
  // is required; without it the whole file is refused.
  ParsedPeerFile parsed;
  bool named = false;
  std::optional<std::string> user, password;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with("#@")) {
      line.remove_prefix(2);
      const std::size_t space = line.find(' ');
      if (space == std::string_view::npos) return std::nullopt;
      const std::string_view key = line.substr(0, space), raw = line.substr(space + 1);
      if (key == "name") {
        auto v = textOfWord(raw);
        if (!v) return std::nullopt;
        parsed.name = *v;
        named = true;
        continue;
      }
      for (const auto& p : kTexts)
        if (key == p.key) {
          auto v = textOfWord(raw);
          if (!v) return std::nullopt;
          parsed.entry.*p.member = *v;
        }
      for (const auto& p : kInts)
        if (key == p.key) {
          auto v = parseInt(raw);
          if (!v) return std::nullopt;
          parsed.entry.*p.member = *v;
        }
      for (const auto& p : kBools)
        if (key == p.key) parsed.entry.*p.member = raw == "1";
    } else if (line.starts_with("user ")) {
      // Only the quoted form pppdWord writes is accepted; an unquoted user or password line
      // refuses the file.
      user = unquoteWord(line.substr(5));
      if (!user) return std::nullopt;
    } else if (line.starts_with("password ")) {
      password = unquoteWord(line.substr(9));
      if (!password) return std::nullopt;
    }
  }
  if (!named) return std::nullopt;
  // One credential line alone still yields credentials, the other one empty.
  if (user || password) parsed.credentials = DialCredentials{user.value_or(""), password.value_or("")};
  return parsed;
}

std::string lacSectionText(std::string_view name, std::string_view server, std::string_view optionsFile) {
  // server and optionsFile are written as given, unquoted; only the section name goes through
  // linkNameOf, matching the peer file's linkname.
  std::string out = "[lac " + linkNameOf(name) + "]\n";
  out += "lns = " + std::string(server) + "\n";
  out += "pppoptfile = " + std::string(optionsFile) + "\n";
  out += "length bit = yes\nautodial = no\nredial = no\n";
  return out;
}

}  // namespace zavik::platform::posix
