// The whole client on the simulated machine, fed from the fuzz input: the
// server check, login, catalogue, route-list and refresh replies, the stored
// choices in the registry, then what a user does with the line browser.
// Whatever the service and the registry hold, no handler lets an exception
// escape, the lists always show the current catalogue, every row is the
// record of an entry of the chosen area, and the password is stored only
// when the user asked for it.
//
// Input: parts separated by the byte 0x1F, in this order: check reply,
// login reply, catalogue, route list, refresh catalogue, registry values
// (lines "name=value", "name=dword:N" for an integer), actions (one letter
// each, some followed by an argument byte: a<n> select area, r<n> click row,
// d<n> double-click row, h<n> header click, s<text>\n search by button,
// e Enter in the search box, f refresh, t<n> let n*10 ms pass).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/client.h"
#include "catalogue/line_record.h"
#include "fuzz_check.h"
#include "i18n/traditional.h"
#include "platform/posix/opencc_traditional.h"
#include "service/account_client.h"
#include "session/registry_keys.h"
#include "support/sim_platform.h"
#include "ui/login_dialog.h"

namespace {

using namespace zavik;
using platform::Hive;

constexpr char kHost[] = "127.0.0.1:8000";
constexpr const char* kScripts[] = {"/sysadmin/useradmin/vpnlistnodra28", "/sysadmin/gameapi/routelistnodra28",
                                    "/sysadmin/useradmin/flushvpnlistnodra28", "/sysadmin/useradmin/userchecknodra28"};
constexpr const char* kLanguages[] = {".php", "_en.php", "_tw.php"};
// Stored choices kept on the machine's side; the rest are the user's.
constexpr const char* kMachineValues[] = {"AREACombobox2", "IPCombobox2", "routetype", "routekey", "gamenameinfo",
                                          "gameareainfo", "gameclassinfo", "apptype"};

std::vector<std::string_view> splitParts(std::string_view input) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\x1f', start);
    parts.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  parts.resize(7);
  return parts;
}

void seedRegistry(testing::SimPlatform& sim, std::string_view lines) {
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    const std::string_view line = lines.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name(line.substr(0, eq));
    const std::string_view text = line.substr(eq + 1);
    bool machine = false;
    for (const char* m : kMachineValues) machine = machine || name == m;
    const Hive hive = machine ? Hive::LocalMachine : Hive::CurrentUser;
    const char* key = machine ? kMachineKey : kUserKey;
    sim.registry.createKey(hive, key);
    if (text.substr(0, 6) == "dword:") {
      std::uint32_t n = 0;
      for (char c : text.substr(6)) n = n * 10 + static_cast<std::uint32_t>(c - '0');
      sim.registry.writeValue(hive, key, name, n);
    } else {
      sim.registry.writeValue(hive, key, name, std::string(text));
    }
  }
}

void scriptService(testing::SimPlatform& sim, const std::vector<std::string_view>& parts) {
  const std::string check(parts[0]);
  // Every host the client may turn to: the configured one and the one the check reply names.
  std::vector<std::string> hosts{kHost};
  if (const std::string named = service::parseCheckReply(check).host; !named.empty()) hosts.push_back(named);
  for (const std::string& host : hosts) {
    const std::string base = "http://" + host;
    sim.http.reply(base + "/sysadmin/useradmin/netchecknodra28.php", check);
    const std::string_view replies[] = {parts[2], parts[3], parts[4], parts[1]};
    for (std::size_t i = 0; i < 4; ++i)
      for (const char* suffix : kLanguages) sim.http.reply(base + kScripts[i] + suffix, std::string(replies[i]));
  }
}

// The lists agree with the catalogue the session holds.
void checkLineBrowser(const app::Client& client, Context& ctx) {
  const ui::MainWindow& m = ctx.main;
  const util::IniDocument& doc = ctx.session.vpnlistini;
  FUZZ_CHECK(m.AreaTxt2.items() == doc.sectionNames());
  if (m.AreaTxt2.itemIndex() < 0) {
    FUZZ_CHECK(m.vt1.empty());
    return;
  }
  const std::string area = m.AreaTxt2.text();
  const std::vector<std::string> keys = doc.keys(area);
  for (const std::string& line : m.IPAddrTxt.items()) FUZZ_CHECK(doc.value(area, line, "\x01") != "\x01");
  for (const auto& row : m.vt1) {
    const ui::ps& rec = row.record;
    const auto want = catalogue::makelinerecord(rec.name, doc.value(area, rec.name), ctx.session.langmode);
    FUZZ_CHECK(want.has_value());
    FUZZ_CHECK(rec.ip == want->ip && rec.onlinerate == want->onlinerate && rec.marknum == want->marknum &&
               rec.l2tpstatus == want->l2tpstatus && rec.delay == "NA");
  }
  FUZZ_CHECK(m.vt1.rowCount() <= keys.size());
  (void)client;
}

void act(app::Client& client, testing::SimPlatform& sim, std::string_view actions) {
  Context& ctx = client.context();
  ui::MainWindow& m = ctx.main;
  std::size_t i = 0;
  const auto arg = [&] { return i < actions.size() ? static_cast<unsigned char>(actions[i++]) : 0u; };
  while (i < actions.size()) {
    switch (actions[i++]) {
      case 'a':
        m.AreaTxt2.select(static_cast<int>(arg()) - 1);
        break;
      case 'r':
        m.vt1.clickRow(m.vt1.handleAt(arg()));
        break;
      case 'd':
        m.vt1.dblClickRow(m.vt1.handleAt(arg()));
        break;
      case 'h':
        m.vt1.headerClick(static_cast<int>(arg() % ui::LineTree::kColumns));
        break;
      case 's': {
        const std::size_t end = std::min(actions.find('\n', i), actions.size());
        m.linenametxt.setText(std::string(actions.substr(i, end - i)));
        i = end + 1;
        m.linenamesearch.click();
        break;
      }
      case 'e':
        m.linenametxt.keyPress(13);
        break;
      case 'f':
        m.N14.click();
        break;
      case 't':
        sim.loop.advance(static_cast<std::int64_t>(arg()) * 10);
        break;
      default:
        continue;
    }
    checkLineBrowser(client, ctx);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // As the client does at start, so the Traditional Chinese texts are complete.
  i18n::installTraditionalTable(platform::posix::loadOpenccTraditional(i18n::TraditionalVariant::Standard));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = splitParts(std::string_view(reinterpret_cast<const char*>(data), size));
  testing::SimPlatform sim;
  seedRegistry(sim, parts[5]);
  const auto seededPassword = sim.registry.readValue(Hive::CurrentUser, kUserKey, "password");
  scriptService(sim, parts);
  sim.ui.modalScripts["Tfrmlogin"] = [](ui::Window& w) {
    auto& login = static_cast<ui::LoginDialog&>(w);
    login.edt_user.setText("alice");
    login.edt_pass.setText("fuzz-secret");
    login.btn_login.click();
  };

  app::Client client(sim.platform, sim.ui, service::ServiceHosts::allAt(kHost));
  const bool started = client.start();
  FUZZ_CHECK(started == client.context().session.loginok);
  if (started) {
    sim.loop.advance(100);
    checkLineBrowser(client, client.context());
    act(client, sim, parts[6]);
  }

  // The typed password reaches the registry only with "save password" on.
  const auto password = sim.registry.readValue(Hive::CurrentUser, kUserKey, "password");
  if (password != seededPassword) {
    const auto save = sim.registry.readValue(Hive::CurrentUser, kUserKey, "savepassword");
    FUZZ_CHECK(save && *save == platform::RegValue{std::uint32_t{1}});
  }
  return 0;
}
