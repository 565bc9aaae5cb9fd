// The mode-2 repair of the dial-up service on the simulated machine, in
// virtual time: what the first L2TP connect writes, shows and restarts, which
// service host it ends, the pace of the service starts (the window keeps
// ticking meanwhile), and that an L2TP dial works only after it; the labels
// of the mode buttons.
#include "engine/dialup_repair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "support/sim_platform.h"

namespace zavik::testing {
namespace {

using platform::Hive;
using platform::RegValue;
using platform::sim::SimDialUp;
using platform::sim::SimServices;
using ServiceStart = SimServices::ServiceStart;

constexpr const char* kParameters = SimDialUp::kParametersKey;
const std::vector<std::string> kNetsvcs = {"AudioSrv", "CryptSvc", "RasMan", "Dhcp", "lanmanworkstation", "netman"};

const std::string kNotSupportedZh = "系统出错，不支持模式二，将以模式一连接";
const std::string kNotSupportedEn = "System error, does not support L2TP, will be linked with PPTP";
const std::string kFirstUseZh =
    "1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，请稍等10秒左右\r\n\r\n"
    "2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试";
const std::string kWaitingZh = "正在进行L2TP设置，请稍等10秒左右......";

// One simulated machine with the client's window models on it.
struct Machine {
  SimPlatform sim;
  app::Application app{sim.platform, sim.ui};
  engine::DialUpRepair repair{app.context()};
  ui::MainWindow& main = app.mainWindow();

  explicit Machine(int langmode = 1) { app.session().langmode = langmode; }

  // A machine with dial-up networking: the stock desktop's processes and
  // services and the dial-up service's parameters key.
  static void desktop(Machine& m) {
    m.sim.services.installDesktop();
    SimDialUp::installParametersKey(m.sim.registry);
  }
  // Only these processes, with the six services running in the last one
  // that names them.
  void processes(const std::vector<SimServices::Process>& list) {
    for (const auto& p : list) sim.services.addProcess(p);
    for (const auto& name : kNetsvcs) sim.services.addService(name, true);
    SimDialUp::installParametersKey(sim.registry);
  }
  void setProhibitIpSec(const std::string& name, const RegValue& value) {
    ASSERT_TRUE(sim.registry.writeValue(Hive::LocalMachine, kParameters, name, value));
  }
  std::optional<RegValue> prohibitIpSec() const {
    return sim.registry.readValue(Hive::LocalMachine, kParameters, "prohibitipsec");
  }
  // Runs f and gives the virtual time it took.
  template <class F>
  std::int64_t timed(F&& f) {
    const std::int64_t start = sim.loop.nowMs();
    f();
    return sim.loop.nowMs() - start;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : sim.ui.messages) texts.push_back(m.text);
    return texts;
  }

  // Writes an L2TP-only entry for the server, dials it and lets the
  // scripted time pass; gives the state the dial ended in.
  int dialL2tp(const std::string& server, const std::string& entry) {
    auto& dialup = sim.dialup;
    platform::PhonebookEntry e;
    e.deviceName = "WAN Miniport (L2TP)";
    e.vpnStrategy = platform::kVpnL2tpOnly;
    e.localPhoneNumber = server;
    constexpr auto book = platform::Phonebook::AllUsers;
    EXPECT_EQ(dialup.writeEntry(book, entry, e), 0);
    EXPECT_EQ(dialup.storeCredentials(book, entry, {"radiusyun04\\zhou", "x!9"}), 0);
    platform::DialParams params;
    EXPECT_EQ(dialup.loadDialParams(book, entry, params), 0);
    const platform::DialStart start = dialup.dial(book, params);
    EXPECT_TRUE(start.ok()) << start.error;
    sim.loop.advance(1500);
    const int state = dialup.connectState();
    dialup.hangUp(start.handle, 3000, true);
    return state;
  }
};

// Every start with its virtual time when the host was ended at `t0`: each
// service once (it starts: its host is gone) and again a second later (it
// runs already).
std::vector<ServiceStart> restartedAt(std::int64_t t0) {
  std::vector<ServiceStart> starts;
  for (const auto& name : kNetsvcs) {
    starts.push_back({name, t0, true});
    starts.push_back({name, t0 + 1000, false});
    t0 += 1000;
  }
  return starts;
}

TEST(DialUpRepair, AValueThatIsNotOneIsWrittenAndTheServicesRestarted) {
  struct Case {
    const char* what;
    std::optional<RegValue> value;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"zero", RegValue{std::uint32_t{0}}},
      {"two", RegValue{std::uint32_t{2}}},
      {"all bits set", RegValue{std::uint32_t{0xFFFFFFFF}}},
      {"the text 1", RegValue{std::string("1")}},
      {"empty text", RegValue{std::string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    Machine::desktop(m);
    if (c.value) m.setProhibitIpSec("ProhibitIpSec", *c.value);

    bool goOn = false;
    EXPECT_EQ(m.timed([&] { goOn = m.repair.prepareModeTwo(); }), 16000);
    EXPECT_TRUE(goOn);
    EXPECT_EQ(m.prohibitIpSec(), RegValue{std::uint32_t{1}});
    EXPECT_EQ(m.messages(), std::vector<std::string>{kFirstUseZh});
    EXPECT_EQ(m.main.statuslabel.caption(), kWaitingZh);
    EXPECT_EQ(m.main.statuslabel.fontColor(), ui::clRed);
    EXPECT_EQ(m.sim.services.terminated(), std::vector<std::uint32_t>{1044});
    EXPECT_EQ(m.sim.services.starts(), restartedAt(0));
    EXPECT_TRUE(m.sim.dialup.ipSecProhibited());
  }
}

TEST(DialUpRepair, AValueOfOneDialsAtOnceWhateverTheSpellingOfItsName) {
  for (const char* name : {"ProhibitIpSec", "ProhibitIPSec", "PROHIBITIPSEC"}) {
    SCOPED_TRACE(name);
    Machine m;
    Machine::desktop(m);
    m.setProhibitIpSec(name, std::uint32_t{1});

    bool goOn = false;
    EXPECT_EQ(m.timed([&] { goOn = m.repair.prepareModeTwo(); }), 0);
    EXPECT_TRUE(goOn);
    EXPECT_TRUE(m.messages().empty());
    EXPECT_EQ(m.main.statuslabel.caption(), "未连接");
    EXPECT_EQ(m.main.statuslabel.fontColor(), ui::clWindowText);
    EXPECT_TRUE(m.sim.services.terminated().empty());
    EXPECT_TRUE(m.sim.services.starts().empty());
  }
}

TEST(DialUpRepair, WithoutTheServiceKeyModeTwoIsNotSupported) {
  struct Case {
    int langmode;
    std::string message;
  };
  const Case cases[] = {{1, kNotSupportedZh}, {2, kNotSupportedEn}, {3, "系統出錯，不支持模式二，將以模式一連接"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    Machine m(c.langmode);
    m.sim.services.installDesktop();  // services, but no dial-up parameters key

    bool goOn = true;
    EXPECT_EQ(m.timed([&] { goOn = m.repair.prepareModeTwo(); }), 0);
    EXPECT_FALSE(goOn);
    EXPECT_EQ(m.messages(), std::vector<std::string>{c.message});
    EXPECT_FALSE(m.sim.registry.keyExists(Hive::LocalMachine, kParameters)) << "opened, never created";
    EXPECT_TRUE(m.sim.services.terminated().empty());
    EXPECT_TRUE(m.sim.services.starts().empty());
    EXPECT_EQ(m.main.statuslabel.fontColor(), ui::clWindowText);
  }
}

// A store that refuses the write is a machine without the right to change
// the service: restarting it would change nothing, the L2TP dial would fail.
TEST(DialUpRepair, AnUnwritableSettingEndsTheAttemptWithoutRestarting) {
  Machine m;
  Machine::desktop(m);
  m.setProhibitIpSec("ProhibitIpSec", std::uint32_t{0});
  m.sim.registry.setReadOnly(true);

  bool goOn = true;
  EXPECT_EQ(m.timed([&] { goOn = m.repair.prepareModeTwo(); }), 0);
  EXPECT_FALSE(goOn);
  EXPECT_EQ(m.messages(), std::vector<std::string>{kNotSupportedZh});
  EXPECT_EQ(m.prohibitIpSec(), RegValue{std::uint32_t{0}});
  EXPECT_TRUE(m.sim.services.starts().empty());
  EXPECT_TRUE(m.sim.services.processRunning(1044));

  // Already set: nothing to write, the dial goes on.
  m.sim.registry.setReadOnly(false);
  m.setProhibitIpSec("ProhibitIpSec", std::uint32_t{1});
  m.sim.registry.setReadOnly(true);
  EXPECT_TRUE(m.repair.prepareModeTwo());
  EXPECT_EQ(m.messages().size(), 1u);
}

TEST(DialUpRepair, FirstUseTextsInEachLanguage) {
  struct Case {
    int langmode;
    std::string message, waiting;
  };
  const Case cases[] = {
      {0, kFirstUseZh, kWaitingZh},
      {1, kFirstUseZh, kWaitingZh},
      {2,
       "1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
       "2、If there is a special problem, please restart your computer",
       "Setting L2TP parameters, please wait for 10 seconds..."},
      {3,
       "1、此臺電腦是第一次使用L2TP模式，點擊確定後將自動進行必要的參數設置，請稍等10秒左右\r\n\r\n"
       "2、如果導致您的網絡斷線或無法成功連接，請重新啓動電腦再試",
       "正在進行L2TP設置，請稍等10秒左右......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    Machine m(c.langmode);
    Machine::desktop(m);
    EXPECT_TRUE(m.repair.prepareModeTwo());
    EXPECT_EQ(m.messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(m.main.statuslabel.caption(), c.waiting);
  }
}

// Which process is taken for the service host: the executable name without
// regard to case, the group switch with its exact case, the first one only.
TEST(DialUpRepair, FindsTheFirstSharedServiceHost) {
  using P = SimServices::Process;
  const std::vector<std::string> none;
  struct Case {
    const char* what;
    std::vector<P> processes;
    std::vector<std::uint32_t> terminated;
    std::int64_t tookMs;
  };
  const Case cases[] = {
      {"name in capitals",
       {{8, "System", "", {}, false, false}, {720, "SVCHOST.EXE", "C:\\WINDOWS\\system32\\svchost -k netsvcs", kNetsvcs}},
       {720},
       16000},
      {"switch in capitals", {{720, "svchost.exe", "svchost.exe -K NETSVC", kNetsvcs}}, {}, 0},
      {"another group only", {{720, "svchost.exe", "svchost.exe -k LocalService -p", none}}, {}, 0},
      {"the switch on another program",
       {{300, "svchost.exe.exe", "x -k netsvcs", none}, {301, "mysvchost.exe", "x -k netsvcs", none}},
       {},
       0},
      {"two hosts: the first",
       {{700, "svchost.exe", "svchost.exe -k netsvc", kNetsvcs}, {701, "svchost.exe", "svchost.exe -k netsvcs", none}},
       {700},
       16000},
      {"an unreadable command line is passed over",
       {{700, "svchost.exe", "svchost.exe -k netsvcs", none, false}, {701, "svchost.exe", "-k netsvcs -p", kNetsvcs}},
       {701},
       16000},
      {"a host that cannot be ended: the services are started all the same",
       {{700, "svchost.exe", "svchost.exe -k netsvcs", kNetsvcs, true, false}},
       {},
       16000},
      {"no processes", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.processes(c.processes);

    EXPECT_EQ(m.timed([&] { m.repair.restartrasservices(); }), c.tookMs);
    EXPECT_EQ(m.sim.services.terminated(), c.terminated);
    EXPECT_EQ(m.sim.services.starts().size(), c.tookMs ? 12u : 0u);
    EXPECT_EQ(m.prohibitIpSec(), RegValue{std::uint32_t{1}}) << "written whether or not a host was found";
    for (const auto& name : kNetsvcs) EXPECT_TRUE(m.sim.services.serviceRunning(name)) << name;
  }
}

TEST(DialUpRepair, ServicesStartInOrderTwiceASecondApartThenTenSecondsPass) {
  Machine m;
  Machine::desktop(m);
  m.sim.loop.advance(4321);  // not at zero: the times below are relative to the call

  const auto took = m.timed([&] { m.repair.restartrasservices(); });
  EXPECT_EQ(m.sim.services.starts(), restartedAt(4321));
  EXPECT_EQ(took, 6000 + 10000);
  EXPECT_FALSE(m.sim.services.processRunning(1044));
  EXPECT_TRUE(m.sim.services.processRunning(884)) << "the other service host stays";
}

// A service that is missing, or refuses its starts, does not stop the rest.
TEST(DialUpRepair, AServiceThatCannotStartIsPassedOver) {
  Machine m;
  m.sim.services.addProcess({1044, "svchost.exe", "svchost.exe -k netsvcs", kNetsvcs});
  for (const auto& name : kNetsvcs)
    if (name != "CryptSvc") m.sim.services.addService(name, true);

  EXPECT_EQ(m.timed([&] { m.repair.restartrasservices(); }), 16000);
  std::vector<ServiceStart> expected = restartedAt(0);
  expected[2].started = false;  // CryptSvc does not exist
  EXPECT_EQ(m.sim.services.starts(), expected);
  EXPECT_TRUE(m.sim.services.serviceRunning("netman"));
}

TEST(DialUpRepair, SetprohibitipsecCreatesTheKeyAndReplacesAnyOtherValue) {
  Machine m;
  m.repair.setprohibitipsec();
  EXPECT_EQ(m.prohibitIpSec(), RegValue{std::uint32_t{1}});

  m.setProhibitIpSec("PROHIBITIPSEC", std::string("0"));
  m.repair.setprohibitipsec();
  EXPECT_EQ(m.prohibitIpSec(), RegValue{std::uint32_t{1}}) << "one value, whatever its name's spelling";
  EXPECT_TRUE(m.sim.services.starts().empty()) << "only the value";
}

TEST(DialUpRepair, GetcmdlineReadsThroughThePortAndIsEmptyWhenUnreadable) {
  Machine m;
  m.sim.services.addProcess({52, "svchost.exe", "svchost.exe -k netsvcs", {}});
  m.sim.services.addProcess({53, "lsass.exe", "C:\\lsass.exe", {}, false});
  EXPECT_EQ(m.repair.getcmdline(52), "svchost.exe -k netsvcs");
  EXPECT_EQ(m.repair.getcmdline(53), "");
  EXPECT_EQ(m.repair.getcmdline(99), "");
}

// The waits process messages: the window's timers tick through the 16
// seconds and already see the first-use message and the waiting text.
TEST(DialUpRepair, TimersKeepTickingDuringTheWaits) {
  Machine m;
  Machine::desktop(m);
  struct Tick {
    std::int64_t atMs;
    std::size_t messages;
    std::string status;
  };
  std::vector<Tick> ticks;
  m.main.Timer1.onTimer = [&] {
    ticks.push_back({m.sim.loop.nowMs(), m.sim.ui.messages.size(), m.main.statuslabel.caption()});
  };
  m.main.Timer1.setInterval(2000);
  m.main.Timer1.setEnabled(true);

  EXPECT_TRUE(m.repair.prepareModeTwo());
  ASSERT_EQ(ticks.size(), 8u);
  EXPECT_EQ(ticks.front().atMs, 2000);
  EXPECT_EQ(ticks.back().atMs, 16000);
  EXPECT_EQ(ticks.front().messages, 1u);
  EXPECT_EQ(ticks.front().status, kWaitingZh);
}

// The simulated dial-up service reads the setting only when it starts, so
// writing it is not enough: the L2TP dial needs the restart.
TEST(DialUpRepair, AnL2tpDialConnectsOnlyAfterTheRepair) {
  Machine m;
  Machine::desktop(m);
  m.sim.dialup.script("198.51.100.23", SimDialUp::Script::connectAfter(1200));
  EXPECT_EQ(m.dialL2tp("198.51.100.23", "1212911"), SimDialUp::kL2tpSecurityFailed);

  ASSERT_TRUE(m.repair.prepareModeTwo());
  EXPECT_EQ(m.dialL2tp("198.51.100.23", "1212933"), platform::kDialConnected);

  // The next mode-2 connect finds the setting and changes nothing.
  const auto starts = m.sim.services.starts().size();
  EXPECT_EQ(m.timed([&] { EXPECT_TRUE(m.repair.prepareModeTwo()); }), 0);
  EXPECT_EQ(m.sim.services.starts().size(), starts);
}

TEST(DialUpRepair, WithoutAServiceHostTheSettingWaitsForTheNextServiceStart) {
  Machine m;
  m.processes({{720, "svchost.exe", "svchost.exe -k LocalServiceNetworkRestricted", kNetsvcs}});
  m.sim.dialup.script("198.51.100.24", SimDialUp::Script::connectAfter(800));

  EXPECT_EQ(m.timed([&] { EXPECT_TRUE(m.repair.prepareModeTwo()); }), 0);
  EXPECT_EQ(m.prohibitIpSec(), RegValue{std::uint32_t{1}});
  EXPECT_EQ(m.dialL2tp("198.51.100.24", "1212944"), SimDialUp::kL2tpSecurityFailed);
}

TEST(DialUpRepair, ModeLabelsInEachLanguage) {
  struct Case {
    int langmode;
    std::string mode1, mode2;
  };
  const Case cases[] = {
      {0, "连接方式:自动", "连接方式:模式二"},
      {1, "连接方式:自动", "连接方式:模式二"},
      {2, "Mode: Auto", "Mode: L2TP"},
      {3, "連接方式:自動", "連接方式:模式二"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    Machine m(c.langmode);
    m.repair.rb_lp2pClick();
    EXPECT_EQ(m.main.protocollabel.caption(), c.mode2);
    m.repair.rb_pptpClick();
    EXPECT_EQ(m.main.protocollabel.caption(), c.mode1);
    m.repair.rb_lp2pClick();
    EXPECT_EQ(m.main.protocollabel.caption(), c.mode2);
  }
}

}  // namespace
}  // namespace zavik::testing
