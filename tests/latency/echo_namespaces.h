#pragma once
// Where the echo engine's tests run: namespaces of their own with the
// sysctls that allow each socket kind, silence the kernel's own answers, or
// both (a scripted responder answering instead).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include <map>
#include <string>
#include <vector>

#include "latency/echo_responder.h"
#include "platform/posix/icmp_echo_socket.h"
#include "support/netns.h"

namespace zavik::testing {

inline bool rawSocketsAllowed() {
  const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

inline const std::vector<Sysctl> kDatagramAllowed = {{"net/ipv4/ping_group_range", "0 2147483647"}};
inline const std::vector<Sysctl> kDatagramRefused = {{"net/ipv4/ping_group_range", "1 0"}};
inline const std::vector<Sysctl> kSilent = {{"net/ipv4/icmp_echo_ignore_all", "1"}};
// The kernel stays silent and both socket kinds may be opened: a scripted
// responder answers instead.
inline const std::vector<Sysctl> kScripted = {{"net/ipv4/icmp_echo_ignore_all", "1"},
                                              {"net/ipv4/ping_group_range", "0 2147483647"}};

using EchoMode = platform::posix::SocketIcmpEcho::Mode;

inline const char* modeName(EchoMode mode) { return mode == EchoMode::Raw ? "raw socket" : "datagram socket"; }

// Runs fn(mode, responder) for both socket kinds, each in a fresh namespace
// with a scripted responder; returns why it could not, or an empty text.
template <typename Fn>
std::string forBothSocketKinds(const std::map<std::string, std::vector<Script>>& scripts, Fn fn) {
  for (EchoMode mode : {EchoMode::Raw, EchoMode::Datagram}) {
    SCOPED_TRACE(modeName(mode));
    std::string responderError;
    const std::string why = runInFreshNetns(kScripted, [&] {
      EchoResponder responder(scripts);
      responderError = responder.error();
      if (responderError.empty()) fn(mode, responder);
    });
    if (!why.empty()) return why;
    if (!responderError.empty()) return responderError;
  }
  return {};
}

}  // namespace zavik::testing
