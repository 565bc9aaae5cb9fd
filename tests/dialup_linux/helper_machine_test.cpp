// The Linux machine's composition marks the dial-up service's IPsec switch
// off: every mode-2 dial on Linux is plain L2TP, so the engine's mode-2
// preparation has nothing to set up and no service host to restart.
#include "platform/posix/helper_machine.h"

#include <gtest/gtest.h>

#include <variant>

#include "platform/sim/sim_registry.h"

namespace zavik::platform::posix {
namespace {

constexpr const char* kParameters = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";

std::optional<std::uint32_t> prohibitIpSec(sim::SimRegistry& registry) {
  const auto value = registry.readValue(Hive::LocalMachine, kParameters, "ProhibitIpSec");
  const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
  return number ? std::optional<std::uint32_t>(*number) : std::nullopt;
}

TEST(HelperMachine, DialUpParametersSayPlainL2tpOnce) {
  sim::SimRegistry registry;
  EXPECT_TRUE(HelperMachine::installDialUpParameters(registry));
  EXPECT_EQ(prohibitIpSec(registry), 1u);
  // There already: nothing is written (a read-only store is no failure then).
  registry.setReadOnly(true);
  EXPECT_TRUE(HelperMachine::installDialUpParameters(registry));

  // A value other than 1 (or of another type) is set right; a store that
  // refuses it says so.
  sim::SimRegistry other;
  other.createKey(Hive::LocalMachine, kParameters);
  other.writeValue(Hive::LocalMachine, kParameters, "ProhibitIpSec", std::string("1"));
  EXPECT_TRUE(HelperMachine::installDialUpParameters(other));
  EXPECT_EQ(prohibitIpSec(other), 1u);
  sim::SimRegistry locked;
  locked.setReadOnly(true);
  EXPECT_FALSE(HelperMachine::installDialUpParameters(locked));
}

}  // namespace
}  // namespace zavik::platform::posix
