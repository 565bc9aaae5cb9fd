// The two kinds of line change. They differ in where they start and when
// they clean: the automatic change starts from the line that was dialled
// (curlinenode), waits 1 s and cleans after the disconnect; the one-click
// change starts from the line focused in the tree, waits 2 s and cleans
// before the disconnect, and locks further requests for about 27 s.
#include "rotation/line_rotation.h"

#include "util/flag_scope.h"

namespace zavik::rotation {
namespace {

constexpr const char* kReadyZh = "正在准备连接下一条线路";
constexpr const char* kReadyEn = "ready to connect next line...";
constexpr const char* kCleaningZh = "正在清理缓存和cookies";
constexpr const char* kCleaningEn = "cleaning IE cache and cookies";

}  // namespace

LineRotation::LineRotation(Context& ctx, engine::ConnectionEngine& engine) : ctx_(ctx), engine_(engine) {}

void LineRotation::attach() {
  auto& m = ctx_.main;
  m.autochangeline.onTimer = [this] { autochangelineTimer(); };
  m.onechangetime.onTimer = [this] { onechangetimeTimer(); };
  m.onechangeline.onClick = [this] { onechangelineClick(); };
  ctx_.platform.hotkeys.setHandler([this](int) { HotKeyDown(); });
}

void LineRotation::detach() {
  auto& m = ctx_.main;
  m.autochangeline.onTimer = nullptr;
  m.onechangetime.onTimer = nullptr;
  m.onechangeline.onClick = nullptr;
  ctx_.platform.hotkeys.setHandler(nullptr);
}

void LineRotation::beforeExit() { ctx_.main.onechangetime.setEnabled(false); }

bool LineRotation::wait(int ms) {
  ctx_.platform.loop.delayms(ms);
  return !ctx_.platform.loop.terminating() && engine_.userDisconnects() == stopsBefore_;
}

void LineRotation::status(const char* zh, const char* en) {
  ctx_.main.statuslabel.setFontColor(ui::clRed);
  ctx_.main.statuslabel.setCaption(ctx_.tr(zh, en));
}

bool LineRotation::cleanBrowser() {
  if (clearcookies() && clearurlcache()) return true;
  ctx_.platform.log.warning("rotation", "browser cleaning failed: the line change ends here");
  return false;
}

void LineRotation::autochangelineTimer() {
  auto& s = ctx_.session;
  // One change at a time: a tick or the failover kick during a change's
  // waits would start a second change inside the first.
  if (changing_ || s.aclcheck != "2") return;
  const util::FlagScope running(changing_);
  stopsBefore_ = engine_.userDisconnects();
  status(kReadyZh, kReadyEn);
  if (!wait(1000)) return;
  engine_.btn_disconn2Click();
  if (s.acldelcheck == "2") {
    status(kCleaningZh, kCleaningEn);
    if (!wait(1000)) return;
    // The link is down already; no reconnect follows a failed cleaning.
    if (!cleanBrowser()) return;
  }
  // One line: the same line again.
  if (ctx_.main.vt1.rowCount() != 1 && !nextLine(s.curlinenode)) return;
  if (!wait(2000)) return;
  engine_.btn_conn2Click();
}

void LineRotation::onechangelineClick() {
  auto& m = ctx_.main;
  auto& s = ctx_.session;
  if (changing_) return;
  if (m.onechangetime.enabled()) {
    ctx_.message(ctx_.tr("你更换IP太频繁了，别累坏了，请稍等一下即可",
                         "You replace the IP too much, do not tired, please wait a moment"),
                 ui::MsgIcon::Warning);
    return;
  }
  if (s.shortcutkeycheck == "2") {
    const util::FlagScope running(changing_);
    stopsBefore_ = engine_.userDisconnects();
    status(kReadyZh, kReadyEn);
    if (!wait(2000)) return;
    if (s.shortcutdelcheck == "2") {
      status(kCleaningZh, kCleaningEn);
      if (!wait(1000)) return;
      // Nothing has changed yet, and the lock does not start.
      if (!cleanBrowser()) return;
    }
    ctx_.ui.setFocus(m.vt1);
    s.curlinenode = m.vt1.focused();
    engine_.btn_disconn2Click();
    if (m.vt1.rowCount() != 1 && !nextLine(s.curlinenode)) return;
    if (!wait(2000)) return;
    engine_.btn_conn2Click();
  }
  // Also when the hotkey is switched off: the click only starts the lock.
  m.onechangetime.setEnabled(true);
}

void LineRotation::onechangetimeTimer() {
  ctx_.platform.loop.delayms(12000);
  ctx_.main.onechangetime.setEnabled(false);
}

bool LineRotation::nextLine(ui::LineTree::Handle from) {
  auto& tree = ctx_.main.vt1;
  if (tree.empty()) {
    ctx_.platform.log.warning("rotation", "the line tree is empty: no line to change to");
    return false;
  }
  const auto index = tree.indexOf(from);
  const bool hasNext = index && *index + 1 < tree.rowCount();
  if (focusLine(tree.handleAt(hasNext ? *index + 1 : 0))) return true;
  // The selector does not hold that line: the first line instead.
  focusLine(tree.handleAt(0));
  return true;
}

bool LineRotation::focusLine(ui::LineTree::Handle row) {
  auto& m = ctx_.main;
  ctx_.session.curlinenode = row;
  m.vt1.setFocused(row);
  const ui::ps* record = m.vt1.find(row);
  const int item = record ? m.IPAddrTxt.indexOf(record->name) : -1;
  if (item < 0) return false;
  m.IPAddrTxt.setItemIndex(item);
  return true;
}

}  // namespace zavik::rotation
