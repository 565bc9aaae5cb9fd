#pragma once
// The machine identity on Linux. The service expects Windows-shaped values,
// so each is the nearest stable Linux counterpart:
// - user SID: the Unix-user form of a security identifier, "S-1-22-1-"
//   followed by the real user id (as Samba and Windows write a Unix user),
//   always well-formed and the same for the same user;
// - computer name: the host name (uname's node name);
// - product name: PRETTY_NAME of os-release (/etc/os-release, else
//   /usr/lib/os-release), unquoted; empty when neither file has one;
// - 64-bit: the kernel's machine type is a 64-bit one.
#include <string>
#include <vector>

#include "platform/machine_identity.h"

namespace zavik::platform::posix {

// PRETTY_NAME of an os-release text, with its shell quoting removed; empty
// when the text has none.
std::string prettyNameOf(const std::string& osRelease);
// Whether a machine type as uname reports it ("x86_64", "i686") is 64-bit.
bool is64BitMachine(const std::string& machine);

class LinuxMachineIdentity : public MachineIdentity {
 public:
  // osReleasePaths: the files to read the product name from, first found first.
  explicit LinuxMachineIdentity(std::vector<std::string> osReleasePaths = {"/etc/os-release",
                                                                          "/usr/lib/os-release"})
      : osReleasePaths_(std::move(osReleasePaths)) {}

  std::string userSid() override;
  std::string computerName() override;
  std::string productName() override;
  bool is64BitSystem() override;

 private:
  std::vector<std::string> osReleasePaths_;
};

}  // namespace zavik::platform::posix
