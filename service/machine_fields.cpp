/*
 * Produces the identity fields the registration posts: the user SID, the MAC address, the computer
 * name cut to 15 characters, and the OS name with its bitness.
 */
#include "service/machine_fields.h"

#include "steering/mac_address.h"
#include "util/utf8.h"

namespace zavik::service {

namespace {
constexpr std::size_t kComputerNameBuffer = 16;
}  // namespace

std::string pcname(std::string_view computerName) {
  // A 20-character name gives its first 15 characters; shorter names pass unchanged.
  return std::string(util::firstCharacters(computerName, kComputerNameBuffer - 1));
}

std::string getosname(platform::MachineIdentity& identity) {
  return identity.productName() + (identity.is64BitSystem() ? " (64)" : " (32)");
}

std::vector<platform::FormField> machineFields(platform::Platform& platform) {
  return {{"usersid", platform.identity.userSid()},
          {"usermac", steering::getmacaddr(platform.iptables)},
          {"userpcname", pcname(platform.identity.computerName())},
          {"userosname", getosname(platform.identity)}};
}

}  // namespace zavik::service
