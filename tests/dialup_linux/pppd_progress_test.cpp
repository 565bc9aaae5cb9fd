// pppd's exit statuses as dial error codes, and its output lines as dial states.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/dialup.h"
#include "platform/posix/pppd_progress.h"

namespace zavik::platform::posix {
namespace {

TEST(PppdExit, StatusesMapToTheCodesTheEngineKnows) {
  struct Row {
    int status;
    int code;
  };
  const Row rows[] = {
      {19, 691},  // we failed to authenticate: the server sent E=691
      {4, 633},   // no kernel PPP
      {16, 800},  // pptp: no host, or nothing listening on 1723
      {8, 800},   // connect script failed
      {9, 633},   // pptp not installed
      {11, 930},  // the server did not authenticate itself
      {10, 720},  // negotiation failed (e.g. MPPE refused)
      {15, 650},  // no echo replies
      {0, 619},   // ended by the peer before the link was up
      {77, 619},  // a status pppd does not document
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    EXPECT_EQ(dialEndForPppdExit(row.status, false, false), row.code);
  }
}

TEST(PppdExit, EveryEndOfALinkThatWasUpIsADrop) {
  for (int status : {0, 5, 15, 16, 19}) EXPECT_EQ(dialEndForPppdExit(status, false, true), kDialDisconnected);
  EXPECT_EQ(dialEndForPppdExit(0, true, true), kDialDisconnected);
  EXPECT_EQ(dialEndForPppdExit(0, true, false), 619);  // killed while dialling
}

TEST(PppdExit, TheTableCoversEveryDocumentedStatusOnceWithADialCode) {
  std::vector<int> seen;
  for (const auto& row : pppdExitTable()) {
    seen.push_back(row.status);
    EXPECT_GE(row.dialError, 600) << row.status;
    EXPECT_FALSE(row.meaning.empty());
  }
  std::vector<int> documented;
  for (int s = 0; s <= 19; ++s) documented.push_back(s);
  EXPECT_EQ(seen, documented);
}

std::uint32_t addr(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

TEST(PppdLines, ProgressLinesBecomeStates) {
  using K = PppdLine::Kind;
  struct Row {
    const char* line;
    K kind;
    std::string iface;
    std::uint32_t address;
  };
  const Row rows[] = {
      {"Using interface ppp0", K::PortOpened, "ppp0", 0},
      {"Using interface ppp12\r\n", K::PortOpened, "ppp12", 0},
      {"Connect: ppp0 <--> /dev/pts/3", K::Authenticating, "", 0},
      {"CHAP authentication succeeded", K::Authenticated, "", 0},
      {"MS-CHAP authentication failed: E=691 Authentication failure", K::AuthFailed, "", 0},
      {"CHAP authentication failed", K::AuthFailed, "", 0},
      {"PAP authentication failed", K::AuthFailed, "", 0},
      {"local  IP address 10.100.0.2", K::LocalAddress, "", addr("10.100.0.2")},
      {"remote IP address 10.100.0.1", K::RemoteAddress, "", addr("10.100.0.1")},
      {"local  IP address 10.100.0.300", K::None, "", 0},
      {"local  IP address", K::None, "", 0},
      {"MPPE 128-bit stateless compression enabled", K::None, "", 0},
      {"Modem hangup", K::None, "", 0},
      {"Using interface", K::None, "", 0},
      {"", K::None, "", 0},
      {"remote IP address 99999999999999999999999999", K::None, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const PppdLine line = parsePppdLine(row.line);
    EXPECT_EQ(line.kind, row.kind);
    EXPECT_EQ(line.interfaceName, row.iface);
    if (row.kind == K::LocalAddress || row.kind == K::RemoteAddress) {
      EXPECT_EQ(line.address, row.address);
    }
  }
}

}  // namespace
}  // namespace zavik::platform::posix
