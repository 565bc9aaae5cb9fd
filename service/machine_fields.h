#pragma once
// The four machine identity values the registration sends after the
// dialog's fields. A value that cannot be obtained is sent empty.
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "platform/platform.h"

namespace zavik::service {

// The computer name as the system reports it into a buffer of 16
// characters: its first 15 characters (the 16th holds the terminator).
std::string pcname(std::string_view computerName);
// The product name, a blank, and "(64)" on a 64-bit system or "(32)"
// otherwise; the product name is empty when it cannot be read.
std::string getosname(platform::MachineIdentity& identity);

// "usersid", "usermac", "userpcname", "userosname", in that order.
std::vector<platform::FormField> machineFields(platform::Platform& platform);

}  // namespace zavik::service
