// The simulated processes and services of the dial-up service repair.
#include "platform/sim/sim_services.h"

#include <gtest/gtest.h>

#include "platform/sim/virtual_event_loop.h"

namespace zavik {
namespace {

using platform::sim::SimServices;

// Each test gets a fresh SimServices tied to its own VirtualEventLoop, so loop.advance moves the
// clock that the recorded starts carry.
struct ServicesTest : ::testing::Test {
  platform::sim::VirtualEventLoop loop;
  SimServices services{loop};
};

TEST_F(ServicesTest, TheDesktopListsTheSharedServiceHostWithItsCommandLine) {
  services.installDesktop();
  std::vector<std::uint32_t> hosts;
  // The netsvc host is picked out by its executable name and a "-k netsvc" command line, and
  // installDesktop must leave exactly one.
  for (const auto& p : services.processes())
    if (p.exeName == "svchost.exe" && services.commandLine(p.pid).find("-k netsvc") != std::string::npos)
      hosts.push_back(p.pid);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_TRUE(services.serviceRunning("RasMan"));
  // Protected processes do not give their command line away.
  EXPECT_EQ(services.commandLine(4), "");
  // A pid that names no process gets an empty command line, just as a protected one does.
  EXPECT_EQ(services.commandLine(99999), "");
}

TEST_F(ServicesTest, EndingTheHostStopsItsServicesAndStartsBringThemBack) {
  services.installDesktop();
  // Ending pid 1044, the netsvc host in this desktop, also takes RasMan down, as the check after
  // it shows.
  ASSERT_TRUE(services.terminateProcess(1044));
  EXPECT_FALSE(services.processRunning(1044));
  // A second end of the same pid fails, and terminated() lists the pid only once.
  EXPECT_FALSE(services.terminateProcess(1044));
  EXPECT_EQ(services.terminated(), std::vector<std::uint32_t>{1044});
  EXPECT_FALSE(services.serviceRunning("RasMan"));
  EXPECT_FALSE(services.terminateProcess(4)) << "the system process cannot be ended";

  std::vector<std::string> started;
  // The callback fires only for a start that took, and it gets the service's own spelling, so
  // "rasman" is reported as "RasMan".
  services.onServiceStarted = [&](const std::string& name) { started.push_back(name); };
  EXPECT_TRUE(services.startService("rasman"));  // names compare without case
  loop.advance(1000);
  EXPECT_FALSE(services.startService("RasMan")) << "already running";
  EXPECT_FALSE(services.startService("NoSuchService"));
  EXPECT_EQ(started, std::vector<std::string>{"RasMan"});
  // Every start request is recorded, refused ones included. Each record keeps the name as it was
  // passed, the virtual time of the call (0 before advance(1000), then 1000) and whether it was
  // accepted.
  EXPECT_EQ(services.starts(), (std::vector<SimServices::ServiceStart>{
                                   {"rasman", 0, true}, {"RasMan", 1000, false}, {"NoSuchService", 1000, false}}));
  EXPECT_TRUE(services.serviceRunning("RasMan"));
  EXPECT_FALSE(services.serviceRunning("Dhcp"));
}

// Without installDesktop there is no process to end and no service to start.
TEST_F(ServicesTest, AnEmptyMachineHasNothingToEnd) {
  EXPECT_TRUE(services.processes().empty());
  EXPECT_FALSE(services.terminateProcess(1044));
  EXPECT_FALSE(services.startService("RasMan"));
}

}  // namespace
}  // namespace zavik
