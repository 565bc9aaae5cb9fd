#pragma once
// zavik-helper as a program: its options and its start. systemd starts it
// with none (zavik-helper.service, the socket from zavik-helper.socket);
// every option exists for the tests, which run it as root in the
// foreground in a network namespace of their own, with its folders, its
// socket and the dial-up programs elsewhere. Options come only from its
// command line (root's), never from a client.
//
//   --socket PATH       listen here when systemd passed no socket
//                       (default /run/zavik/helper.sock)
//   --group NAME        whose members may use it besides root (default zavik)
//   --state-dir DIR     journal and phonebook (default /var/lib/zavik)
//   --run-dir DIR       the dial-up's run files (default /run/zavik/dialup)
//   --resolv-conf PATH  the adapters' DNS is this resolver file only (else
//                       systemd-resolved where it runs, else /etc/resolv.conf)
//   --pppd, --pptp, --xl2tpd PATH, --ppp-device PATH, --pppd-pid-dir DIR
//                       the dial-up's programs and files
#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/posix/linux_dialup.h"

namespace zavik::helper {

struct HelperOptions {
  std::string socketPath;
  std::string group = "zavik";
  std::string stateDir = "/var/lib/zavik";
  std::string runDir = "/run/zavik/dialup";
  std::optional<std::string> resolvConf;
  platform::posix::LinuxDialUp::Config dialup;
};

// The options, or nothing and why not.
std::optional<HelperOptions> parseHelperOptions(int argc, const char* const* argv, std::string& why);

// Runs the helper: its folders and journal checked, the last life's
// leftovers undone, then the service until SIGTERM or SIGINT (the client's
// changes undone on the way out). The exit status.
int runHelper(HelperOptions options, platform::Log& log);

}  // namespace zavik::helper
