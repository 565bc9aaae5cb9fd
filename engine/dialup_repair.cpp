#include "engine/dialup_repair.h"

#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "util/text.h"

namespace zavik::engine {
namespace {

using platform::Hive;

// The dial-up service's parameters (HKEY_LOCAL_MACHINE).
constexpr std::string_view kParametersKey = "\\SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters\\";
// Value names compare without case: both spellings are the same value.
constexpr std::string_view kProhibitIpSecRead = "ProhibitIpSec";
constexpr std::string_view kProhibitIpSecWrite = "ProhibitIPSec";

// The service host the dial-up services share, and the services started
// again, in this order, after it was ended.
constexpr std::string_view kServiceHostExe = "svchost.exe";
constexpr std::string_view kServiceGroupSwitch = "-k netsvc";  // exact case; matches "-k netsvcs"
constexpr std::array<std::string_view, 6> kRestartedServices = {"AudioSrv", "CryptSvc", "RasMan",
                                                                "Dhcp",     "lanmanworkstation", "netman"};
// A service started while its old host is still going away may refuse; the
// second start a second later catches it. The final wait lets the services
// settle before the dial.
constexpr int kBetweenStartsMs = 1000;
constexpr int kSettleMs = 10000;

constexpr std::string_view kLogSubsystem = "dialup";

bool isOne(const std::optional<platform::RegValue>& value) {
  const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
  return number && *number == 1;
}

}  // namespace

bool DialUpRepair::prepareModeTwo() {
  platform::Registry& registry = ctx_.platform.registry;
  if (!registry.keyExists(Hive::LocalMachine, kParametersKey)) {
    ctx_.message(ctx_.tr("系统出错，不支持模式二，将以模式一连接",
                         "System error, does not support L2TP, will be linked with PPTP"));
    return false;
  }
  if (isOne(registry.readValue(Hive::LocalMachine, kParametersKey, kProhibitIpSecRead))) return true;

  // Without the right to change the service's parameters mode 2 cannot work
  // on this machine: say so instead of restarting services for nothing.
  if (!registry.writeValue(Hive::LocalMachine, kParametersKey, kProhibitIpSecRead, std::uint32_t{1})) {
    ctx_.platform.log.warning(kLogSubsystem, "the dial-up service's IPsec setting cannot be written");
    ctx_.message(ctx_.tr("系统出错，不支持模式二，将以模式一连接",
                         "System error, does not support L2TP, will be linked with PPTP"));
    return false;
  }
  ctx_.message(ctx_.tr("1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，请稍等10秒左右\r\n\r\n"
                       "2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试",
                       "1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
                       "2、If there is a special problem, please restart your computer"));
  ctx_.main.statuslabel.setFontColor(ui::clRed);
  ctx_.main.statuslabel.setCaption(
      ctx_.tr("正在进行L2TP设置，请稍等10秒左右......", "Setting L2TP parameters, please wait for 10 seconds..."));
  restartrasservices();
  return true;
}

void DialUpRepair::restartrasservices() {
  setprohibitipsec();

  platform::ProcessesAndServices& services = ctx_.platform.services;
  std::optional<std::uint32_t> host;
  for (const platform::ProcessEntry& process : services.processes()) {
    if (!util::equalsNoCase(process.exeName, kServiceHostExe)) continue;
    if (getcmdline(process.pid).find(kServiceGroupSwitch) != std::string::npos) {
      host = process.pid;
      break;
    }
  }
  if (!host) {
    ctx_.platform.log.info(kLogSubsystem, "no shared service host found; the dial-up services were not restarted");
    return;
  }

  // Ending the host stops every service in it; a host that cannot be ended
  // still gets its services started (those already running refuse, harmlessly).
  if (!services.terminateProcess(*host))
    ctx_.platform.log.warning(kLogSubsystem, "the shared service host " + std::to_string(*host) + " could not be ended");
  else
    ctx_.platform.log.info(kLogSubsystem, "ended the shared service host " + std::to_string(*host));

  for (std::string_view name : kRestartedServices) {
    const std::string service(name);
    services.startService(service);
    ctx_.platform.loop.delayms(kBetweenStartsMs);
    services.startService(service);
  }
  ctx_.platform.loop.delayms(kSettleMs);
}

void DialUpRepair::setprohibitipsec() {
  platform::Registry& registry = ctx_.platform.registry;
  if (!registry.createKey(Hive::LocalMachine, kParametersKey) ||
      !registry.writeValue(Hive::LocalMachine, kParametersKey, kProhibitIpSecWrite, std::uint32_t{1}))
    ctx_.platform.log.warning(kLogSubsystem, "the dial-up service's IPsec setting cannot be written");
}

std::string DialUpRepair::getcmdline(std::uint32_t pid) { return ctx_.platform.services.commandLine(pid); }

// Mode 1 lets the system pick the VPN type (PPTP first), so it is labelled
// automatic rather than PPTP.
void DialUpRepair::rb_pptpClick() { ctx_.main.protocollabel.setCaption(ctx_.tr("连接方式:自动", "Mode: Auto")); }

void DialUpRepair::rb_lp2pClick() { ctx_.main.protocollabel.setCaption(ctx_.tr("连接方式:模式二", "Mode: L2TP")); }

}  // namespace zavik::engine
