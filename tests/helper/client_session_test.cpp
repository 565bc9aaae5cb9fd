// The helper's judgement of a client's requests, on a machine in memory
// (two uplinks, a machine route to a game range, a link of the client's):
// every kind of request the helper refuses, each with its reason; what it
// takes and carries out; and what it undoes when the client goes away.
#include "helper/client_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "helper/undo_journal.h"
#include "platform/posix/helper_protocol.h"
#include "tests/helper/fake_machine.h"

namespace zavik::helper {
namespace {

namespace fs = std::filesystem;
namespace protocol = platform::posix::protocol;
using protocol::Op;
using protocol::Request;
using testing::ip;
using testing::route;

// Interface indexes as the fake reports them; kLink matches FakeDialUp's default linkIfIndex, so
// routes on it count as on the client's link once linkUp() has run.
constexpr std::uint32_t kEth = 2, kWlan = 3, kLink = 9;
const std::uint32_t kGateway = ip(192, 168, 31, 1);
const std::uint32_t kWlanGateway = ip(10, 20, 0, 1);
// The same address FakeDialUp gives each link it brings up, so routes through it are routes
// through the client's link.
const std::uint32_t kClientAddress = ip(10, 100, 0, 2);

// Collects every logged line into one string, so a test can search for what the session wrote to
// the log.
struct Lines : platform::Log {
  void write(platform::LogLevel, std::string_view, std::string_view text) override { all += std::string(text) + "\n"; }
  std::string all;
};

class ClientSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables.table = {route(0, 0, kGateway, kEth, 10016), route(0, 0, kWlanGateway, kWlan, 10004),
                    route(ip(58, 217, 0, 0), 16, ip(192, 168, 31, 9), kEth, 10004)};
    tables.owned = {{1, ip(127, 0, 0, 1)}, {kEth, ip(192, 168, 31, 20)}, {kWlan, ip(10, 20, 0, 5)}};
    tables.names = {{1, "lo"}, {kEth, "eth0"}, {kWlan, "wlan0"}};
    // ppp0 is present with an empty value because FakeDns refuses writes to adapters it has no
    // value for; eth0's two servers are what undo must restore.
    dns.values = {{"eth0", "198.18.7.53,198.18.7.54"}, {"wlan0", ""}, {"lo", ""}, {"ppp0", ""}};
    // A directory per process id keeps concurrent test processes apart, and remove_all clears what
    // an earlier crashed run left.
    dir = fs::temp_directory_path() / ("zavik-session-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    journal = std::make_unique<UndoJournal>(dir / "helper.journal");
    // The clock lambda reads `now`, so a test moves the session's time by assigning to it. The log
    // test later expects "uid 1000 pid 4242" to come from this peer.
    session = std::make_unique<ClientSession>(
        MachinePorts{tables, dns, dialup, *journal, log, [this] { return now; }}, Peer{1000, 1000, 4242});
  }
  void TearDown() override { fs::remove_all(dir); }

  protocol::Reply ask(Request q) { return session->handle(q); }
  static Request routes(Op op, std::vector<platform::RouteRecord> list) {
    Request q;
    q.op = op;
    q.routes = std::move(list);
    return q;
  }
  static Request named(Op op, const std::string& name) {
    Request q;
    q.op = op;
    q.name = name;
    return q;
  }
  static Request dnsWrite(const std::string& adapter, const std::string& servers) {
    Request q;
    q.op = Op::WriteDns;
    q.adapter = adapter;
    q.servers = servers;
    return q;
  }
  // An entry, its credentials and a link up, as the engine makes them.
  platform::DialHandle linkUp(const std::string& name = "1213231203") {
    Request w = named(Op::WriteEntry, name);
    w.entry.localPhoneNumber = "vpn.example.net";
    EXPECT_EQ(ask(w).code, 0);
    Request d = named(Op::Dial, name);
    d.userName = "radiusyun03\\demo";
    d.password = "demo123";
    const auto reply = ask(d);
    EXPECT_EQ(reply.code, 0);
    return reply.handle;
  }

  testing::FakeTables tables;
  testing::FakeDns dns;
  // Built from `tables` so that a dial adds ppp0 and the link's address to them; `tables` is
  // declared first, so it is constructed before this reference is taken.
  testing::FakeDialUp dialup{tables};
  Lines log;
  std::int64_t now = 1000;
  fs::path dir;
  // The journal is declared before the session, so it is destroyed after the session that holds a
  // reference to it.
  std::unique_ptr<UndoJournal> journal;
  std::unique_ptr<ClientSession> session;
};

// The link comes up first so that kLink, ppp0 and kClientAddress belong to the client, and the
// link-based rows fail on the rule they name rather than on an unknown interface.
TEST_F(ClientSessionTest, RefusedRequestsEachWithTheirReason) {
  linkUp();
  struct Row {
    const char* what;
    std::function<Request()> request;
    std::int32_t code;
    const char* reason;
  };
  // Each row holds a factory rather than a Request, so every iteration builds a fresh request.
  auto create = [](platform::RouteRecord r) { return [r] { return routes(Op::CreateRoutes, {r}); }; };
  // Every server row writes the unused entry "1213231299", which the last check shows was never
  // created.
  auto server = [](const char* address) {
    return [address] {
      Request q = named(Op::WriteEntry, "1213231299");
      q.entry.localPhoneNumber = address;
      return q;
    };
  };
  // Stores into the entry linkUp() made, so the only thing that can refuse is the user name or
  // password itself.
  auto credentials = [](std::string user, std::string password) {
    return [user, password] {
      Request q = named(Op::StoreCredentials, "1213231203");
      q.userName = user;
      q.password = password;
      return q;
    };
  };
  platform::RouteRecord hostBits = route(ip(58, 217, 3, 0), 16, kGateway, kEth);
  platform::RouteRecord holey = route(ip(58, 0, 0, 0), 8, kGateway, kEth);
  holey.mask = ip(255, 0, 255, 0);
  const Row rows[] = {
      {"a mask that is not a prefix", create(holey), 5, "is not a prefix"},
      {"host bits beyond the mask", create(hostBits), 5, "bits beyond its mask"},
      {"a default route of the client's", create(route(0, 0, kGateway, kEth)), 5, "a default route"},
      {"loopback", create(route(ip(127, 0, 0, 53), 32, kGateway, kEth)), 5, "loopback"},
      {"multicast", create(route(ip(239, 1, 2, 0), 24, kGateway, kEth)), 5, "multicast"},
      {"link-local", create(route(ip(169, 254, 1, 0), 24, kGateway, kEth)), 5, "link-local"},
      {"this network", create(route(ip(0, 1, 0, 0), 16, kGateway, kEth)), 5, "this network"},
      {"reserved and broadcast", create(route(ip(255, 255, 255, 255), 32, kGateway, kEth)), 5, "reserved"},
      {"a range holding loopback", create(route(0, 1, kClientAddress, kLink)), 5, "this network"},
      {"the machine's own address", create(route(ip(192, 168, 31, 20), 32, kGateway, kEth)), 5, "own address"},
      {"a range holding the link's own address", create(route(ip(10, 100, 0, 0), 16, kClientAddress, kLink)), 5,
       "own address 10.100.0.2"},
      {"a gateway that is no local gateway", create(route(ip(58, 218, 0, 0), 16, ip(192, 168, 31, 9), kEth)), 5,
       "neither one of the client's links nor the local gateway"},
      {"the local gateway on another interface", create(route(ip(58, 218, 0, 0), 16, kGateway, kWlan)), 5,
       "neither one of the client's links nor the local gateway"},
      {"the link's interface with a foreign next hop", create(route(ip(58, 218, 0, 0), 16, ip(10, 100, 0, 9), kLink)),
       5, "neither"},
      {"an interface of no link", create(route(ip(58, 218, 0, 0), 16, 0, 7)), 5, "neither"},
      {"a machine route the helper did not take away", create(route(0, 0, ip(192, 168, 31, 2), kEth, 10004)), 5,
       "did not take away"},
      {"one bad route refuses the whole request",
       [] {
         // The first route is acceptable and the second is loopback; the reason points at route 2,
         // and the table size check below shows the first was not made either.
         return routes(Op::CreateRoutes, {route(ip(58, 218, 0, 0), 16, kClientAddress, kLink),
                                          route(ip(127, 0, 0, 0), 8, kClientAddress, kLink)});
       },
       5, "(route 2)"},
      {"a machine route other than a default route",
       [] { return routes(Op::DeleteRoutes, {route(ip(58, 217, 0, 0), 16, ip(192, 168, 31, 9), kEth, 10004)}); }, 5,
       "only the default routes"},
      {"DNS on an adapter of no link and no gateway", [] { return dnsWrite("lo", "8.8.8.8"); }, 5,
       "neither the local adapter nor one of the client's links"},
      {"DNS on an adapter named like a path", [] { return dnsWrite("../eth0", "8.8.8.8"); }, 5,
       "characters an interface name does not have"},
      {"DNS servers that are names", [] { return dnsWrite("eth0", "dns.google"); }, 5, "not an IP address"},
      {"DNS servers with an option line", [] { return dnsWrite("eth0", "8.8.8.8\noptions rotate"); }, 5,
       "not an IP address"},
      {"nine DNS servers", [] { return dnsWrite("eth0", "1.1.1.1,1.1.1.2,1.1.1.3,1.1.1.4,1.1.1.5,1.1.1.6,1.1.1.7,1.1.1.8,1.1.1.9"); },
       5, "more than 8"},
      {"an entry name with a path", [] { return named(Op::WriteEntry, "peers/../x"); }, 123, "characters other"},
      {"an entry name starting with a dot", [] { return named(Op::WriteEntry, ".hidden"); }, 123, "start with a letter"},
      {"an entry name of 49 bytes", [] { return named(Op::WriteEntry, std::string(49, '7')); }, 123, "longer than 48"},
      {"an empty entry name", [] { return named(Op::WriteEntry, ""); }, 123, "empty entry name"},
      {"a server with a shell word", server("10.0.0.1; reboot"), 87, "neither an IPv4 address nor a host name"},
      {"a server that reads as an option", server("-oProxyCommand"), 87, "starts or ends with '-'"},
      {"a server of three numbers", server("10.0.1"), 87, "neither an IPv4 address nor a host name"},
      {"a server beyond 255", server("10.0.0.256"), 87, "neither an IPv4 address nor a host name"},
      {"an IPv6 server", server("fe80::1"), 87, "neither an IPv4 address nor a host name"},
      {"a server with an empty label", server("vpn..example.net"), 87, "empty or over-long label"},
      {"a device name with a line end",
       [] {
         // The line end would start a second line in a written entry, so any control character is
         // refused.
         Request q = named(Op::WriteEntry, "1213231299");
         q.entry.deviceName = "WAN\nplugin evil.so";
         return q;
       },
       87, "control character"},
      {"a VPN strategy out of range",
       [] {
         Request q = named(Op::WriteEntry, "1213231299");
         q.entry.vpnStrategy = 9;
         return q;
       },
       87, "VPN strategy"},
      {"a password with a NUL byte", credentials("demo", std::string("de\0mo", 5)), 87, "password with a NUL byte"},
      {"a user name of 256 bytes", credentials(std::string(256, 'u'), "demo123"), 87, "longer than 255 bytes"},
      {"a dial with a password pppd would cut",
       [] {
         // A 300-byte password given directly to Dial meets the same 255-byte limit as one stored
         // through StoreCredentials.
         Request q = named(Op::Dial, "1213231203");
         q.password = std::string(300, 'p');
         return q;
       },
       87, "longer than 255 bytes"},
  };
  // Snapshots taken before each request let the checks below show that a refusal left routes and
  // DNS as they were.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto table = tables.table;
    const auto values = dns.values;
    const auto reply = ask(row.request());
    EXPECT_EQ(reply.status, protocol::Status::Refused);
    EXPECT_EQ(reply.code, row.code);
    EXPECT_NE(reply.reason.find(row.reason), std::string::npos) << reply.reason;
    // Nothing of a refused request reached the machine.
    EXPECT_EQ(tables.table.size(), table.size());
    EXPECT_EQ(dns.values, values);
  }
  EXPECT_FALSE(dialup.entries.contains("1213231299"));
}

// A non-ASCII (UTF-8) device name is stored unchanged. Writing the same name a second time
// succeeds because the entry is the client's own, unlike the foreign entry later refused with
// kDialAlreadyExists.
TEST_F(ClientSessionTest, TheEnginesEntriesAreTaken) {
  for (const char* device : {"WAN 微型端口 (PPTP)", "WAN Miniport (L2TP)"}) {
    SCOPED_TRACE(device);
    Request w = named(Op::WriteEntry, "1213231203");
    w.entry.deviceName = device;
    w.entry.localPhoneNumber = "10.99.0.11";
    w.entry.vpnStrategy = platform::kVpnL2tpOnly;
    w.entry.encryptionType = 2;
    w.entry.requireMsChap2 = w.entry.requireEncryptedPassword = w.entry.requireDataEncryption = true;
    const auto reply = ask(w);
    EXPECT_EQ(reply.status, protocol::Status::Done) << reply.reason;
    EXPECT_EQ(dialup.entries["1213231203"], w.entry);
  }
}

TEST_F(ClientSessionTest, RequestsOnWhatIsNotTheClientsFindNothing) {
  // Another's entry (left by no one the helper knows) and unknown handles
  // read as absent; nothing is done to them.
  dialup.entries["0101010101"] = {};
  // This entry and handle go straight into the fake, bypassing the session, so the session has no
  // record of them.
  dialup.up.insert(0x1234);
  struct Row {
    const char* what;
    Request request;
    std::int32_t code;
  };
  Request hangUp;
  hangUp.op = Op::HangUp;
  hangUp.handle = 0x1234;
  Request creds = named(Op::StoreCredentials, "0101010101");
  // All rows get status Done with a dial error code rather than Refused, so the client sees these
  // as missing. Even a name with a path, like "../x", reads as not found on delete.
  const Row rows[] = {
      {"a name the rules do not take is no entry", named(Op::ValidateName, ""), platform::kDialInvalidName},
      {"nor one to delete", named(Op::DeleteEntry, "../x"), platform::kDialEntryNotFound},
      {"reading another's entry", named(Op::ReadEntry, "0101010101"), platform::kDialEntryNotFound},
      {"its credentials", named(Op::LoadDialParams, "0101010101"), platform::kDialEntryNotFound},
      {"storing credentials into it", creds, platform::kDialEntryNotFound},
      {"deleting it", named(Op::DeleteEntry, "0101010101"), platform::kDialEntryNotFound},
      {"dialling it", named(Op::Dial, "0101010101"), platform::kDialEntryNotFound},
      {"hanging up another's link", hangUp, platform::kDialInvalidHandle},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto reply = ask(row.request);
    EXPECT_EQ(reply.status, protocol::Status::Done);
    EXPECT_EQ(reply.code, row.code);
  }
  EXPECT_TRUE(dialup.entries.contains("0101010101"));
  EXPECT_TRUE(dialup.up.contains(0x1234));
  EXPECT_TRUE(dialup.hungUp.empty());
  // Writing an entry of that name would take it over: refused.
  const auto taken = ask(named(Op::WriteEntry, "0101010101"));
  EXPECT_EQ(taken.code, platform::kDialAlreadyExists);
  // A route that is not the client's is never deleted.
  const auto reply = ask(routes(Op::DeleteRoutes, {route(ip(58, 217, 0, 0), 16, ip(192, 168, 31, 9), kEth, 3)}));
  EXPECT_EQ(reply.results, std::vector<std::int32_t>{1168});
  EXPECT_EQ(tables.table.size(), 3u);
  EXPECT_NE(log.all.find("is not the client's"), std::string::npos) << log.all;
}

TEST_F(ClientSessionTest, RoutesOnTheLinkOrThroughTheLocalGatewayAreMadeAndTakenBack) {
  linkUp();
  const auto game = route(ip(58, 218, 0, 0), 16, kClientAddress, kLink);
  const auto onLink = route(ip(183, 60, 0, 0), 24, 0, kLink);
  const auto bypass = route(ip(198, 51, 100, 20), 32, kGateway, kEth);
  const auto viaWlan = route(ip(198, 51, 100, 21), 32, kWlanGateway, kWlan);
  // Any protocol the client asks for becomes the client's own.
  auto asked = bypass;
  // The client asks for protocol 2, yet table[5], the third route added after the 3 initial ones,
  // reads 3 afterwards.
  asked.protocol = 2;
  const auto made = ask(routes(Op::CreateRoutes, {game, onLink, asked, viaWlan}));
  ASSERT_EQ(made.status, protocol::Status::Done) << made.reason;
  EXPECT_EQ(made.results, (std::vector<std::int32_t>{0, 0, 0, 0}));
  ASSERT_EQ(tables.table.size(), 7u);
  EXPECT_EQ(tables.table[5].protocol, 3u);
  // Made twice: the kernel's answer, and the route stays the client's once.
  EXPECT_EQ(ask(routes(Op::CreateRoutes, {game})).results, std::vector<std::int32_t>{5010});
  // bypass still carries protocol 3, which now matches the stored route; the fake deletes only on
  // an equal protocol.
  const auto deleted = ask(routes(Op::DeleteRoutes, {game, bypass}));
  EXPECT_EQ(deleted.results, (std::vector<std::int32_t>{0, 0}));
  // 7 routes minus game and bypass leaves 5. onLink and viaWlan remain, and the link is still up,
  // so the session still holds changes.
  EXPECT_EQ(ask(routes(Op::DeleteRoutes, {game})).results, std::vector<std::int32_t>{1168});
  EXPECT_EQ(tables.table.size(), 5u);
  EXPECT_TRUE(session->holdsChanges());
}

TEST_F(ClientSessionTest, ARouteRequestReachesTheMachineAsOneBulkCall) {
  linkUp();
  const auto there = route(ip(61, 7, 3, 0), 24, kClientAddress, kLink);
  ASSERT_EQ(ask(routes(Op::CreateRoutes, {there})).results, std::vector<std::int32_t>{0});
  std::vector<platform::RouteRecord> game;
  std::vector<std::int32_t> expected;
  for (int i = 0; i < 400; ++i) {
    game.push_back(route(ip(61, 7, i / 100, i % 100), i % 100 == 0 ? 24 : 32, kClientAddress, kLink));
    expected.push_back(game.back() == there ? 5010 : 0);  // made before: the kernel's answer
  }
  // Counters are reset so that only this request's calls are counted.
  tables.bulkCreates = tables.creates = 0;
  const std::size_t records = journal->live().size();  // the link's entry
  const auto made = ask(routes(Op::CreateRoutes, game));
  ASSERT_EQ(made.status, protocol::Status::Done) << made.reason;
  EXPECT_EQ(made.results, expected);
  EXPECT_EQ(tables.bulkCreates, 1);
  // One bulk call, which the fake's base class splits into 400 single creates.
  EXPECT_EQ(tables.creates, 400);
  EXPECT_EQ(journal->live().size(), records);  // the kernel's table lists them itself

  // Taken back whole in one call: each route once, the one made before too.
  const auto deleted = ask(routes(Op::DeleteRoutes, game));
  EXPECT_EQ(deleted.results, std::vector<std::int32_t>(400, 0));
  EXPECT_EQ(tables.bulkDeletes, 1);
  EXPECT_EQ(tables.table.size(), 3u);
  EXPECT_EQ(ask(routes(Op::DeleteRoutes, {there})).results, std::vector<std::int32_t>{1168});
}

TEST_F(ClientSessionTest, TheLocksDefaultRoutesComeBackFromTheHelpersOwnCopy) {
  // The eth0 default route, with machine protocol 10016.
  const auto original = tables.table[0];
  // The client's record of the route differs in a field the kernel does not
  // match on: what comes back is what the helper read.
  auto asked = original;
  // FakeTables matches on destination, mask, next hop and interface only, so a changed metric
  // still finds the route.
  asked.metric[0] = 1;
  const auto deleted = ask(routes(Op::DeleteRoutes, {asked, tables.table[1]}));
  EXPECT_EQ(deleted.results, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(tables.table.size(), 1u);
  EXPECT_EQ(journal->live().size(), 2u);
  // Routes through the gateway still go in: it is recorded.
  EXPECT_EQ(ask(routes(Op::CreateRoutes, {route(ip(198, 51, 100, 20), 32, kGateway, kEth)})).results,
            std::vector<std::int32_t>{0});
  // The changed metric and nextHopAs are ignored. The route is recreated from the helper's record,
  // whose description "described-2" is FakeTables' text for ifIndex 2, and only wlan0's record,
  // "described-3", stays live.
  auto putBack = original;
  putBack.metric = {7, 7, 7, 7, 7};
  putBack.nextHopAs = 99;
  EXPECT_EQ(ask(routes(Op::CreateRoutes, {putBack})).results, std::vector<std::int32_t>{0});
  ASSERT_EQ(tables.table.size(), 3u);
  EXPECT_EQ(tables.table.back(), original);
  EXPECT_EQ(tables.described, std::vector<std::string>{"described-2"});  // from the helper's description
  EXPECT_EQ(journal->live().size(), 1u);
  EXPECT_EQ(journal->live().begin()->second.description, "described-3");
  // Once back, it is not the client's to put back again.
  EXPECT_EQ(ask(routes(Op::CreateRoutes, {original})).status, protocol::Status::Refused);
}

TEST_F(ClientSessionTest, TheIpv6BlockIsTheClientsUntilItTakesItAway) {
  Request block, unblock;
  block.op = Op::BlockIpv6;
  unblock.op = Op::UnblockIpv6;
  // Nothing to take away yet: the machine's own state stays.
  tables.ipv6Blocked = true;
  EXPECT_EQ(ask(unblock).code, 0);
  EXPECT_TRUE(tables.ipv6Blocked);
  tables.ipv6Blocked = false;
  // The second block is answered without calling the tables again, as the single ipv6Blocks count
  // shows.
  EXPECT_EQ(ask(block).code, 0);
  EXPECT_EQ(ask(block).code, 0);  // once is enough
  EXPECT_EQ(tables.ipv6Blocks, 1);
  ASSERT_EQ(journal->live().size(), 1u);
  EXPECT_EQ(journal->live().begin()->second.kind, UndoRecord::Kind::Ipv6Block);
  EXPECT_EQ(ask(unblock).code, 0);
  EXPECT_FALSE(tables.ipv6Blocked);
  EXPECT_TRUE(journal->live().empty());
  // Left in force, it goes with the client.
  ask(block);
  session->undoAll("disconnected");
  EXPECT_FALSE(tables.ipv6Blocked);
  EXPECT_TRUE(journal->live().empty());
}

TEST_F(ClientSessionTest, DnsIsWrittenOnTheHelpersAdaptersAndPutBackFromItsReading) {
  // The first write journals eth0's value read just before it.
  EXPECT_EQ(ask(dnsWrite("eth0", "8.8.8.8,8.8.4.4")).code, 0);
  EXPECT_EQ(dns.values["eth0"], "8.8.8.8,8.8.4.4");
  EXPECT_EQ(journal->live().size(), 1u);
  // ppp0 is a link of the client's only once it is up.
  EXPECT_EQ(ask(dnsWrite("ppp0", "8.8.8.8")).status, protocol::Status::Refused);
  linkUp();
  // A space-separated list that mixes IPv6 and IPv4 addresses is accepted, unlike host names.
  EXPECT_EQ(ask(dnsWrite("ppp0", "2001:4860:4860::8888 8.8.8.8")).code, 0);
  // The value the helper read before its first write closes the entry:
  // the link's entry and ppp0's value stay recorded.
  EXPECT_EQ(ask(dnsWrite("eth0", "198.18.7.53,198.18.7.54")).code, 0);
  EXPECT_EQ(journal->live().size(), 2u);
  // ppp0 goes back to the empty value it had before the client wrote it.
  session->undoAll("went away");
  EXPECT_EQ(dns.values["ppp0"], "");
  EXPECT_EQ(dns.values["eth0"], "198.18.7.53,198.18.7.54");
  EXPECT_TRUE(journal->live().empty());
}

TEST_F(ClientSessionTest, DnsSettingsAreTheHelpersBackends) {
  dns.byLink = true;
  Request q;
  q.op = Op::DnsSettings;
  auto reply = ask(q);
  EXPECT_TRUE(reply.found);
  q.adapter = "ppp0";
  reply = ask(q);
  // FakeDns forms the key from the name and its length: "ppp0" has 4 bytes.
  EXPECT_EQ(reply.settingsKey, "ppp0#4");
  // A link that went away took its settings: nothing to write back then.
  linkUp();
  ASSERT_EQ(ask(dnsWrite("ppp0", "8.8.8.8")).code, 0);
  // FakeDns now gives ppp0 an empty settings key. Undo then writes nothing, yet still clears the
  // journal.
  dns.gone.insert("ppp0");
  // Cleared so that only undo's writes could show up here.
  dns.writes.clear();
  session->undoAll("disconnected");
  EXPECT_TRUE(dns.writes.empty());
  EXPECT_TRUE(journal->live().empty());
  // Names with path characters are refused here as they are for WriteDns.
  q.adapter = "../ppp0";
  EXPECT_EQ(ask(q).status, protocol::Status::Refused);
}

TEST_F(ClientSessionTest, AClientThatGoesAwayIsUndoneWhole) {
  const auto before = tables.table;
  const auto handle = linkUp();
  // Takes both default routes away, then adds a route on the link and one through the local
  // gateway.
  ASSERT_EQ(ask(routes(Op::DeleteRoutes, {tables.table[0], tables.table[1]})).status, protocol::Status::Done);
  ASSERT_EQ(ask(routes(Op::CreateRoutes, {route(ip(58, 218, 0, 0), 16, kClientAddress, kLink),
                                          route(ip(198, 51, 100, 20), 32, kGateway, kEth)}))
                .results,
            (std::vector<std::int32_t>{0, 0}));
  ASSERT_EQ(ask(dnsWrite("eth0", "8.8.8.8")).code, 0);
  ASSERT_TRUE(session->holdsChanges());
  session->undoAll("disconnected");
  EXPECT_FALSE(session->holdsChanges());
  // Recreated default routes are appended at the end of the table, so both sides are sorted on the
  // fields the fake matches routes by before comparing.
  auto sorted = [](std::vector<platform::RouteRecord> v) {
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
      return std::tie(a.destination, a.mask, a.nextHop, a.ifIndex) < std::tie(b.destination, b.mask, b.nextHop, b.ifIndex);
    });
    return v;
  };
  EXPECT_EQ(sorted(tables.table), sorted(before));
  EXPECT_EQ(dns.values["eth0"], "198.18.7.53,198.18.7.54");
  // The undo hangs up exactly the link linkUp() made, and deletes its entry.
  EXPECT_EQ(dialup.hungUp, std::vector<platform::DialHandle>{handle});
  EXPECT_TRUE(dialup.entries.empty());
  EXPECT_TRUE(journal->live().empty());
  EXPECT_NE(log.all.find("uid 1000 pid 4242 disconnected without taking back its changes"), std::string::npos) << log.all;
}

TEST_F(ClientSessionTest, OverFrequentRequestsAreRefused) {
  // Costly changes: a burst of 40, then four a second.
  int taken = 0;
  // Sixty identical DNS writes: only the first 40 pass and the rest name the rate limit.
  for (int i = 0; i < 60; ++i) {
    const auto reply = ask(dnsWrite("eth0", "8.8.8.8"));
    if (reply.status == protocol::Status::Done) {
      ++taken;
    } else {
      EXPECT_NE(reply.reason.find("rate limit"), std::string::npos);
    }
  }
  EXPECT_EQ(taken, 40);
  now += 1000;
  EXPECT_EQ(ask(dnsWrite("eth0", "8.8.8.8")).status, protocol::Status::Done);
  // Work: a request of 20 000 routes fits (these are refused by the rules,
  // after the limit took their cost); the next bursts wait for the refill.
  std::vector<platform::RouteRecord> many(20000, route(ip(127, 0, 0, 0), 8, kGateway, kEth));
  // A refusal by the rules gives a different reason, so this is true only when the limiter
  // refused.
  auto limited = [&] { return ask(routes(Op::CreateRoutes, many)).reason.find("rate limit") != std::string::npos; };
  EXPECT_FALSE(limited());
  EXPECT_FALSE(limited());
  EXPECT_TRUE(limited());
  now += 2000;
  EXPECT_FALSE(limited());
}

}  // namespace
}  // namespace zavik::helper
