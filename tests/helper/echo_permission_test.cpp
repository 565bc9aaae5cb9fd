// The client as an ordinary user sends echo requests through ICMP datagram
// sockets where net.ipv4.ping_group_range allows its group; where it does
// not, the reason names the setting, its value, the group and the fix.
// Each case in a fresh network namespace of its own (the setting is per
// namespace), the check in a process under uid 65534.
#include "platform/posix/echo_permission.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/netns.h"

namespace zavik::platform::posix {
namespace {

// What echoPermissionProblem() says as uid and gid 65534, inside a fresh
// namespace with that range.
std::string problemAsNobody(const std::string& range, std::string& skip) {
  std::string said;
  skip = testing::runInFreshNetns({{"net/ipv4/ping_group_range", range}}, [&] {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(out[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const std::string problem = echoPermissionProblem();
      const ssize_t n = ::write(out[1], problem.data(), problem.size());
      ::_exit(n < 0 ? 4 : 0);
    }
    ::close(out[1]);
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
  return said;
}

TEST(EchoPermission, AnOrdinaryUserSendsEchoesWhereTheGroupRangeAllowsIt) {
  std::string skip;
  EXPECT_EQ(problemAsNobody("0 2147483647", skip), "");
  if (!skip.empty()) GTEST_SKIP() << skip;
  EXPECT_EQ(problemAsNobody("65534 65534", skip), "");
  EXPECT_EQ(problemAsNobody("1 0", skip),
            "latency tests cannot send echo requests: net.ipv4.ping_group_range (\"1 0\") does not include this "
            "user's group 65534; allow it with: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"");
  EXPECT_NE(problemAsNobody("0 100", skip).find("(\"0 100\")"), std::string::npos);
}

}  // namespace
}  // namespace zavik::platform::posix
