#include "catalogue/line_browser.h"

#include <exception>
#include <vector>

#include "service/account_client.h"
#include "service/endpoints.h"
#include "service/login.h"
#include "util/convert.h"
#include "session/registry_key.h"
#include "session/registry_keys.h"

namespace zavik::catalogue {
namespace {


}  // namespace

LineBrowser::LineBrowser(Context& ctx, const service::ServiceHosts& hosts) : ctx_(ctx), hosts_(hosts) {}

void LineBrowser::attach() {
  auto& m = ctx_.main;
  m.AreaTxt2.onChange = [this] { AreaTxt2Change(); };
  m.linenamesearch.onClick = [this] { linenamesearchClick(); };
  m.linenametxt.onKeyPress = [this](char key) { linenametxtKeyPress(key); };
  m.N14.onClick = [this] { N14Click(); };
  m.vt1.onHeaderClick = [this](int column) { vt1HeaderClick(column); };
  m.vt1.onClick = [this] { vt1Click(); };
  m.vt1.onDblClick = [this] { vt1DblClick(); };
}

void LineBrowser::detach() {
  auto& m = ctx_.main;
  m.AreaTxt2.onChange = nullptr;
  m.linenamesearch.onClick = nullptr;
  m.linenametxt.onKeyPress = nullptr;
  m.N14.onClick = nullptr;
  m.vt1.onHeaderClick = nullptr;
  m.vt1.onClick = nullptr;
  m.vt1.onDblClick = nullptr;
}

void LineBrowser::mainWindowShown() {
  try {
    loadareas();
  } catch (const std::exception& e) {
    ctx_.platform.log.warning("catalogue", std::string("start-up fill failed: ") + e.what());
    ctx_.main.AreaTxt2.setItemIndex(0);
    try {
      AreaTxt2Change();
    } catch (const std::exception& again) {
      ctx_.platform.log.warning("catalogue", std::string("area fill failed: ") + again.what());
    }
  }
}

LineBrowser::FillResult LineBrowser::fillTree(const std::string& filter) {
  auto& m = ctx_.main;
  FillResult r;
  // One redraw for the whole fill: a frontend shows the new rows at once.
  ui::LineTree::Batch batch(m.vt1);
  m.vt1.clear();
  // With no area selected there is nothing to list, even if the document has
  // a section with an empty name.
  const auto entries = m.AreaTxt2.itemIndex() < 0 ? std::vector<util::IniDocument::Entry>{}
                                                  : ctx_.session.vpnlistini.entries(m.AreaTxt2.text());
  r.listed = !entries.empty();
  for (const auto& [name, value] : entries) {
    // Substring match on the bytes as typed: case-sensitive, not trimmed.
    if (!filter.empty() && name.find(filter) == std::string::npos) continue;
    try {
      if (auto rec = makelinerecord(name, value, ctx_.session.langmode)) m.vt1.addRow(std::move(*rec));
    } catch (const util::ConvertError& e) {
      // The fill stops here; the rows made so far stay listed.
      r.error = e.what();
      break;
    }
  }
  return r;
}

bool LineBrowser::refusedWhileTesting() {
  if (!ctx_.session.speedtesting) return false;
  // The rows that queued test tasks refer to must stay.
  ctx_.message(ctx_.tr("请先关闭测速", "please close bat speed"));
  return true;
}

void LineBrowser::areaFill(const std::string& filter, bool search, FillErrors errors) {
  auto& m = ctx_.main;
  const FillResult r = fillTree(filter);
  if (!r.listed) {
    m.IPAddrTxt.clear();
    return;
  }
  // Filled even after an entry stopped the tree fill, so the line combo
  // never keeps the lines of the previous area.
  m.IPAddrTxt.setItems(linesOfSelectedArea());
  m.IPAddrTxt.setItemIndex(0);
  if (!search) m.linenametxt.setText({});
  if (r.error) {
    ctx_.platform.log.warning("catalogue", "line list of area '" + ctx_.main.AreaTxt2.text() + "' stopped: " + *r.error);
    if (errors == FillErrors::Report) ctx_.message(*r.error, ui::MsgIcon::Error);
  }
}

void LineBrowser::AreaTxt2Change() {
  if (refusedWhileTesting()) return;
  areaFill({}, false, FillErrors::Report);
}

void LineBrowser::linenamesearchClick() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  // Reload the lists, keeping the area; this runs even while the batch test does.
  s.searchareaindex = m.AreaTxt2.itemIndex();
  m.AreaTxt2.setItems(s.vpnlistini.sectionNames());
  m.AreaTxt2.setItemIndex(s.searchareaindex);
  m.IPAddrTxt.setItems(linesOfSelectedArea());
  if (refusedWhileTesting()) return;
  areaFill(m.linenametxt.text(), true, FillErrors::Report);
  if (m.vt1.empty()) return;
  m.vt1.setFocused(m.vt1.handleAt(0));
  selectLine(m.vt1.recordAt(0).name);
}

void LineBrowser::linenametxtKeyPress(char key) {
  // Enter searches, as the button does (and not while the button is disabled).
  if (key == 13) ctx_.main.linenamesearch.click();
}

void LineBrowser::restoreChoice() {
  auto& m = ctx_.main;
  m.AreaTxt2.setItems(ctx_.session.vpnlistini.sectionNames());
  // A registry step that fails (key not accessible, value of another type,
  // not a number) ends the restore there; what was selected stays.
  try {
    session::RegistryKey key(ctx_.platform, platform::Hive::LocalMachine, kMachineKey);
    const std::string area = key.readText("AREACombobox2");
    // An index beyond the list selects nothing.
    m.AreaTxt2.setItemIndex(isSavedIndex(area) ? util::toInt(area) : 0);
    m.IPAddrTxt.setItems(linesOfSelectedArea());
    const std::string line = key.readText("IPCombobox2");
    m.IPAddrTxt.setItemIndex(isSavedIndex(line) ? util::toInt(line) : 0);
  } catch (const std::exception& e) {
    ctx_.platform.log.warning("catalogue", std::string("restoring the saved area and line: ") + e.what());
  }
}

void LineBrowser::loadareas() {
  auto& m = ctx_.main;
  restoreChoice();
  // No test can run yet, and an entry that cannot be read is not worth a
  // message at start-up: the fill just stops there.
  if (m.AreaTxt2.itemIndex() < 0) {
    m.AreaTxt2.setItemIndex(0);
    areaFill({}, false, FillErrors::Ignore);
  } else {
    // The restored line and the search text stay.
    fillTree({});
  }
}

void LineBrowser::N14Click() {
  auto& s = ctx_.session;
  service::AccountClient client(ctx_, hosts_);
  const std::string body =
      client.getFromService(service::langScript(service::path::flushvpnlist, s.langmode) +
                            service::listQuery(s.viewstr, s.username));
  ctx_.platform.loop.processMessages();
  util::IniDocument fresh = util::IniDocument::parse(body);
  // A reply that lists no area (empty, failed, or not a catalogue at all)
  // changes nothing: the current document, lists and tree stay.
  if (fresh.sectionNames().empty()) {
    if (!body.empty()) ctx_.platform.log.warning("catalogue", "refresh reply lists no area; the lines stay");
    ctx_.message(ctx_.tr("无法更新服务器列表，请稍后再试", "Unable to update the server list, please try again later"),
                 ui::MsgIcon::None);
    return;
  }
  s.vpnlistini = std::move(fresh);
  if (ctx_.main.StatusBar1.panel(0) == service::lineListUnavailableText(ctx_)) ctx_.main.StatusBar1.setPanel(0, "");
  // The area restored is the one saved when the window last closed.
  restoreChoice();
  if (ctx_.main.AreaTxt2.itemIndex() < 0) ctx_.main.AreaTxt2.setItemIndex(0);
  AreaTxt2Change();
}

void LineBrowser::selectLine(const std::string& name) {
  auto& combo = ctx_.main.IPAddrTxt;
  combo.setItemIndex(combo.indexOf(name));
}

std::vector<std::string> LineBrowser::linesOfSelectedArea() const {
  const auto& area = ctx_.main.AreaTxt2;
  return area.itemIndex() < 0 ? std::vector<std::string>{} : ctx_.session.vpnlistini.keys(area.text());
}

std::string LineBrowser::currentLineLabel() const {
  return ctx_.tr("当前节点：", "Line:") + ctx_.main.IPAddrTxt.text();
}

void LineBrowser::vt1Click() {
  auto& m = ctx_.main;
  const ps* rec = m.vt1.focusedRecord();
  if (!rec) {
    m.IPAddrTxt.setItemIndex(0);
    return;
  }
  if (rec->name.empty()) return;
  selectLine(rec->name);
  m.linelabel.setCaption(currentLineLabel());
}

void LineBrowser::vt1HeaderClick(int column) {
  auto& tree = ctx_.main.vt1;
  // Every click toggles the direction, also when it picks another column.
  const auto dir = tree.sortDirection() == ui::SortDirection::Ascending ? ui::SortDirection::Descending
                                                                         : ui::SortDirection::Ascending;
  tree.setSort(column, dir);
  tree.sort();
}

int LineBrowser::vt1CompareNodes(const ps& p, const ps& q) const {
  const auto& tree = ctx_.main.vt1;
  const int col = tree.sortColumn();
  const bool greater = col == ui::LineTree::kDelayColumn
                           ? ui::LineTree::delayKey(p.delay) > ui::LineTree::delayKey(q.delay)
                           : ui::LineTree::cellText(p, col) > ui::LineTree::cellText(q, col);
  const int sign = tree.sortDirection() == ui::SortDirection::Ascending ? 1 : -1;
  return greater ? sign : -sign;
}

CellPaint LineBrowser::vt1DrawText(ui::LineTree::Handle row, int column) const {
  const auto& tree = ctx_.main.vt1;
  const ps* rec = tree.find(row);
  if (!rec) return {};
  return catalogue::vt1DrawText(*rec, column, row == tree.focused());
}

}  // namespace zavik::catalogue
