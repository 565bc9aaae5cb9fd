#pragma once
// Machine identity port: what the registration tells the service about the
// machine it was made on, besides the network adapter's physical address
// (that one is read through the IP tables). Each answer is a plain text;
// one that cannot be obtained is empty, never an error.
#include <string>

namespace zavik::platform {

class MachineIdentity {
 public:
  virtual ~MachineIdentity() = default;

  // The current user's security identifier in its standard text form
  // ("S-1-" then the identifier authority and each sub-authority in decimal,
  // joined by hyphens); empty when no token can be opened.
  virtual std::string userSid() = 0;
  // The computer name as the system reports it, uncut.
  virtual std::string computerName() = 0;
  // The system's product name ("Windows 7 Ultimate", "Debian GNU/Linux 12
  // (bookworm)"); empty when it cannot be read.
  virtual std::string productName() = 0;
  // Whether the system is a 64-bit one.
  virtual bool is64BitSystem() = 0;
};

}  // namespace zavik::platform
