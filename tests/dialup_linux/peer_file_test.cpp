// Peer files and LAC sections for entry property combinations, safe quoting
// of what users type, and the names the phonebook accepts.
#include <gtest/gtest.h>

#include "platform/posix/pppd_peer_file.h"

namespace zavik::platform::posix {
namespace {

// Prefixing a newline lets the first line match, and requiring a trailing newline makes this a
// whole-line test, so "defaultroute" does not match "nodefaultroute" or "replacedefaultroute". A
// final line with no newline after it never matches.
bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

PhonebookEntry pptpEntry() {
  PhonebookEntry e;
  e.deviceName = "WAN Miniport (PPTP)";
  e.localPhoneNumber = "10.99.0.1";
  return e;
}

// Each row changes the base entry, then checks some whole lines are present and others absent. The
// text must also read back to the same entry and name, with no credentials, because none were
// written.
TEST(PeerFile, OptionsFollowTheEntrysProperties) {
  struct Row {
    const char* what;
    void (*change)(PhonebookEntry&);
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Row rows[] = {
      {"defaults: every protocol, no encryption demanded, remote default gateway (the backend's routes, not pppd's)",
       [](PhonebookEntry&) {},
       {"pty \"/usr/sbin/pptp 10.99.0.1 --nolaunchpppd --nohostroute\"", "nodefaultroute", "refuse-eap", "noauth"},
       {"require-mppe-128", "refuse-pap", "refuse-mschap-v2", "defaultroute", "replacedefaultroute", "novj"}},
      {"game-only mode: no default route either",
       [](PhonebookEntry& e) { e.remoteDefaultGateway = false; },
       {"nodefaultroute", "pty \"/usr/sbin/pptp 10.99.0.1 --nolaunchpppd --nohostroute\""},
       {"defaultroute"}},
      {"enhanced security: MS-CHAPv2 only, 128-bit",
       [](PhonebookEntry& e) {
         // With encryption type 2, an encrypted password and MS-CHAPv2 together, every other
         // protocol is refused and 128-bit MPPE is demanded.
         e.encryptionType = 2;
         e.requireEncryptedPassword = e.requireMsChap2 = true;
       },
       {"refuse-pap", "refuse-chap", "refuse-mschap", "require-mppe-128"},
       {"refuse-mschap-v2"}},
      {"every protocol allowed but data encryption required: no PAP or CHAP (no MPPE keys)",
       [](PhonebookEntry& e) {
         // With every protocol allowed, requiring data encryption still removes PAP and CHAP.
         // MS-CHAP and MS-CHAPv2 stay allowed.
         e.requirePap = e.requireChap = e.requireMsChap = e.requireMsChap2 = true;
         e.requireDataEncryption = true;
       },
       {"refuse-pap", "refuse-chap", "require-mppe-128"},
       {"refuse-mschap", "refuse-mschap-v2"}},
      {"encrypted password without encryption: PAP refused, CHAP allowed",
       [](PhonebookEntry& e) {
         // Here no data encryption is required, so only PAP and the two MS-CHAP variants are
         // refused, and no MPPE line is written.
         e.requirePap = e.requireChap = true;
         e.requireEncryptedPassword = true;
       },
       {"refuse-pap", "refuse-mschap", "refuse-mschap-v2"},
       {"refuse-chap", "require-mppe-128"}},
      {"no header compression",
       [](PhonebookEntry& e) { e.headerCompression = false; },
       {"novj", "novjccomp"},
       {}},
      {"L2TP only: no pty, no MPPE even when encryption is required, quick terminate",
       [](PhonebookEntry& e) {
         // L2TP-only drops the pty line. It writes noccp instead of require-mppe-128, even though
         // encryption and MS-CHAPv2 are both requested.
         e.vpnStrategy = kVpnL2tpOnly;
         e.requireDataEncryption = true;
         e.requireMsChap2 = true;
       },
       {"noccp", "lcp-max-terminate 1", "refuse-pap"},
       {"require-mppe-128", "pty \"/usr/sbin/pptp 10.99.0.1 --nolaunchpppd --nohostroute\""}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    PhonebookEntry e = pptpEntry();
    row.change(e);
    // The entry name 0101123456 appears as zavik-0101123456 in both the linkname and ipparam
    // lines.
    const std::string text = peerFileText("0101123456", e, std::nullopt);
    for (const auto& line : row.present) EXPECT_TRUE(hasLine(text, line)) << line << "\n" << text;
    for (const auto& line : row.absent) EXPECT_FALSE(hasLine(text, line)) << line << "\n" << text;
    EXPECT_TRUE(hasLine(text, "linkname zavik-0101123456"));
    EXPECT_TRUE(hasLine(text, "ipparam zavik-0101123456"));
    // The round trip checks that every property change made by a row is recorded in the file, not
    // only the pppd options it produces.
    auto back = parsePeerFile(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entry, e);
    EXPECT_EQ(back->name, "0101123456");
    EXPECT_FALSE(back->credentials);
  }
}

TEST(PeerFile, PptpPathAndL2tpLogFileAreOptions) {
  PhonebookEntry e = pptpEntry();
  PeerFileOptions options;
  options.pptpPath = "/opt/pptp";
  options.l2tpLogFile = "/run/zavik/zavik-x.log";
  std::string text = peerFileText("x", e, std::nullopt, options);
  EXPECT_TRUE(hasLine(text, "pty \"/opt/pptp 10.99.0.1 --nolaunchpppd --nohostroute\""));
  EXPECT_FALSE(hasLine(text, "logfile \"/run/zavik/zavik-x.log\""));  // mode 1 logs to the pipe
  // The same options on an L2TP-only entry now produce the logfile line. The pptp path has no
  // effect there because no pty line is written.
  e.vpnStrategy = kVpnL2tpOnly;
  text = peerFileText("x", e, std::nullopt, options);
  EXPECT_TRUE(hasLine(text, "logfile \"/run/zavik/zavik-x.log\""));
}

// The rows include reserved characters, quotes, control bytes, non-ASCII text, empty strings, and
// a password shaped like extra pppd options. All must stay inside a single quoted word.
TEST(PeerFile, CredentialsWithReservedCharactersStayOneWordAndReadBack) {
  const DialCredentials rows[] = {
      {"plain", "S3cret-Pass"},
      {"radiusyun03\\someone", "back\\slash"},
      {"with space", "pass word # not a comment"},
      {"quote\"inside", "\"\"\""},
      {"new\nline", "nul-free\tcontrol\x01\x7f"},
      {"ユーザー", "密码 пароль"},
      {"", ""},
      {"noauth", "nodetach\npty \"/bin/sh\""},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.userName + " / " + c.password);
    const std::string text = peerFileText("e", pptpEntry(), c);
    // Each credential is one line: a user or password never adds a line of its own.
    std::size_t userLines = 0, passwordLines = 0, ptyLines = 0;
    std::size_t start = 0;
    // For the last line, find returns npos, and substr(start, npos - start) takes the rest of the
    // text. Setting start to the size then ends the loop.
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      userLines += line.starts_with("user ");
      passwordLines += line.starts_with("password ");
      ptyLines += line.starts_with("pty ");
      start = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(userLines, 1u);
    EXPECT_EQ(passwordLines, 1u);
    // A single pty line shows that the pty text embedded in the password did not become an option
    // of its own.
    EXPECT_EQ(ptyLines, 1u);
    auto back = parsePeerFile(text);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->credentials);
    EXPECT_EQ(back->credentials->userName, c.userName);
    EXPECT_EQ(back->credentials->password, c.password);
  }
}

TEST(PeerFile, WordsAreQuotedForPppdsParser) {
  // Every word is wrapped in double quotes. Quote and backslash get a backslash, a newline becomes
  // the three-digit octal escape \012, and # stays inside the quotes.
  EXPECT_EQ(pppdWord("abc"), "\"abc\"");
  EXPECT_EQ(pppdWord("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(pppdWord("a\nb"), "\"a\\012b\"");
  EXPECT_EQ(pppdWord("#x"), "\"#x\"");
}

TEST(PeerFile, DamagedFilesAreNotRead) {
  const std::string good = peerFileText("e", pptpEntry(), DialCredentials{"u", "p"});
  EXPECT_TRUE(parsePeerFile(good));
  EXPECT_FALSE(parsePeerFile(""));
  // A file with options but no #@name header is rejected.
  EXPECT_FALSE(parsePeerFile("user \"u\"\n"));  // not one of ours: no name
  // Each sample is damaged in a different way: a name header that does not read back, an unknown
  // vpnStrategy value, an unclosed quote, an octal escape with two digits instead of three, and a
  // deviceName header that does not read back.
  for (const std::string bad : {"#@name %4\n", "#@name e\n#@vpnStrategy x\n", "#@name e\nuser \"u\n",
                                "#@name e\npassword \"a\\01\"\n", "#@name e\n#@deviceName %G1\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parsePeerFile(bad));
  }
}

TEST(PeerFile, EntryNames) {
  struct Row {
    const char* name;
    bool usable;
  };
  // Spaces and non-ASCII letters are accepted. Path separators, a leading dot, "..", a backslash,
  // ?, tab, newline and | are all refused.
  const Row rows[] = {
      {"1213231203", true},       {"Zavik VPN", true},   {"线路 1", true},        {"", false},
      {"../etc/passwd", false},   {"a/b", false},        {"..", false},          {".hidden", false},
      {"a..b", false},            {"back\\slash", false}, {"what?", false},       {"tab\there", false},
      {"new\nline", false},       {"pipe|", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(usableEntryName(row.name), row.usable);
  }
  // The limit is 200 characters: 200 passes and 201 fails.
  EXPECT_FALSE(usableEntryName(std::string(201, 'a')));
  EXPECT_TRUE(usableEntryName(std::string(200, 'a')));
}

TEST(PeerFile, LinkNamesAreFileSafeAndFoldCase) {
  // A plain name is spelled out after "zavik-" and lower-cased, so names differing only in case
  // share one link and one .peer file.
  EXPECT_EQ(linkNameOf("1213231203"), "zavik-1213231203");
  EXPECT_EQ(linkNameOf("MyLine"), linkNameOf("myline"));
  EXPECT_EQ(peerFileName("MyLine"), "zavik-myline.peer");
  const std::string hashed = linkNameOf("Zavik VPN 线路");
  EXPECT_TRUE(hashed.starts_with("zavik-h"));
  // Names that are not spelled out take the fixed form "zavik-h" plus 16 more characters, 23 in
  // all. A different name gives a different link.
  EXPECT_EQ(hashed.size(), 6u + 17u);
  EXPECT_NE(hashed, linkNameOf("Zavik VPN 线路2"));
  // Forty-nine 'a's are valid characters, yet length alone forces the fixed 23-character form.
  EXPECT_EQ(linkNameOf(std::string(49, 'a')).size(), 23u);  // too long to spell out
  EXPECT_EQ(entryNameOfLink("zavik-1213231203"), "1213231203");
  // Only spelled-out links lead back to an entry name. Fixed-form links and links without the
  // prefix give nothing.
  EXPECT_FALSE(entryNameOfLink(hashed));
  EXPECT_FALSE(entryNameOfLink("other-link"));
}

TEST(PeerFile, ServerAddresses) {
  // The address is placed in the pty command line. Spaces, shell characters, a leading '-', quotes
  // and newlines are therefore refused, while IPv4, IPv6 and host names with '-' or '_' pass.
  for (const char* ok : {"10.99.0.1", "vpn.example.net", "fe80::1", "a-b_c"}) EXPECT_TRUE(usableServerAddress(ok)) << ok;
  for (const char* bad : {"", "1.2.3.4; rm -rf /", "host name", "$(reboot)", "-oProxyCommand", "a\"b", "a\nb"})
    EXPECT_FALSE(usableServerAddress(bad)) << bad;
}

TEST(LacSection, NamesTheLinkTheServerAndTheOptionsFile) {
  const std::string text = lacSectionText("1213231203", "10.99.0.1", "/var/lib/zavik/phonebook/zavik-1213231203.peer");
  EXPECT_EQ(text,
            "[lac zavik-1213231203]\n"
            "lns = 10.99.0.1\n"
            "pppoptfile = /var/lib/zavik/phonebook/zavik-1213231203.peer\n"
            "length bit = yes\n"
            "autodial = no\n"
            "redial = no\n");
  // An odd entry name still gives a section name with no blank or bracket.
  const std::string odd = lacSectionText("My Line ]x", "h", "/p");
  const std::string first = odd.substr(0, odd.find('\n'));
  // The search starts at index 5, past the space in "[lac ", so any other space in the line would
  // be found.
  EXPECT_EQ(first.find(' ', 5), std::string::npos) << first;
  // The only ']' allowed is the one closing the section header.
  EXPECT_EQ(first.find(']'), first.size() - 1) << first;
}

}  // namespace
}  // namespace zavik::platform::posix
