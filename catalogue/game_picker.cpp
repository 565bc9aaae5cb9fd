#include "catalogue/game_picker.h"

#include "catalogue/pick_address.h"
#include "session/registry_key.h"
#include "session/registry_keys.h"

namespace zavik::catalogue {
namespace {

constexpr std::string_view kOtherGamesZh = "其它所有游戏";
constexpr std::string_view kOtherGamesEn = "all other games";
constexpr std::string_view kHotPagePath = "/sysadmin/gameapi/hotnodra28.php";
constexpr std::string_view kGameListPath = "/sysadmin/gameapi/gamelistnodra28.php";

}  // namespace

GamePicker::GamePicker(Context& ctx) : ctx_(ctx) {}

void GamePicker::attach() {
  ctx_.main.addgame.onClick = [this] { addgameClick(); };
  ctx_.main.sPageControl1.onChange = [this] { sPageControl1Change(); };
}

void GamePicker::detach() {
  ctx_.main.addgame.onClick = nullptr;
  ctx_.main.sPageControl1.onChange = nullptr;
  // A picker still open (the program ends under it) must not reach us.
  if (frmunit5_) {
    frmunit5_->wb1.onNavigateComplete = nullptr;
    frmunit5_->wb2.onNavigateComplete = nullptr;
    frmunit5_->sBitBtn1.onClick = nullptr;
    frmunit5_->sTabSheet1.onMouseMove = nullptr;
  }
}

void GamePicker::addgameClick() {
  if (frmunit5_) return;  // one picker at a time
  auto form = std::make_unique<ui::GamePickerForm>();
  frmunit5_ = form.get();
  wirePicker(*form);
  FormShow();
  ctx_.ui.showModal(*form);
  frmunit5_ = nullptr;
}

void GamePicker::wirePicker(ui::GamePickerForm& form) {
  form.wb1.onNavigateComplete = [this, &form](const std::string& url) {
    wb1NavigateComplete2(url, form.wb1.pageCharset());
  };
  form.wb2.onNavigateComplete = [this, &form](const std::string& url) {
    wb1NavigateComplete2(url, form.wb2.pageCharset());
  };
  form.sBitBtn1.onClick = [this] { sBitBtn1Click(); };
  form.sTabSheet1.onMouseMove = [this] { sTabSheet1MouseMove(); };
}

void GamePicker::FormShow() {
  if (!pickerOpen()) return;
  auto& f = *frmunit5_;
  loadPages();
  f.setCaption(ctx_.tr("选择游戏", "select game"));
  f.sTabSheet1.setCaption(ctx_.tr("热门游戏", "hot game"));
  f.sTabSheet2.setCaption(ctx_.tr("游戏大全", "game list"));
  f.sTabSheet3.setCaption(ctx_.tr("其它游戏", "other game"));
  f.sLabel1.setCaption(ctx_.tr("如果游戏大全中没有包含您所玩的游戏，请选择点击  \"其他所有游戏\"  即可;也可以联系客服手动添加",
                               "If the game does not include the game list, please contact customer service or "
                               "click on all other games"));
  f.sBitBtn1.setCaption(ctx_.tr(kOtherGamesZh, "all other games"));
}

void GamePicker::loadPages() {
  const std::string base = "http://" + ctx_.session.serverhost;
  frmunit5_->wb1.navigate(base + std::string(kHotPagePath));
  frmunit5_->wb2.navigate(base + std::string(kGameListPath));
}

void GamePicker::wb1NavigateComplete2(const std::string& url, const std::string& pageCharset) {
  // A page that finishes after the pick closed the window changes nothing.
  if (!pickerOpen()) return;
  if (!isPickAddress(decodeNavigatedAddress(url, pageCharset))) return;
  // Pages report addresses percent-encoded in the charset they declare; the
  // address is split before its values are read, so a name with a blank,
  // "#" or "=" arrives whole.
  const auto pick = parsePickAddress(url, pageCharset);
  if (!pick) {
    ctx_.platform.log.warning("picker", "pick address without all its parts; the choice stays");
    return refusePick(ctx_.tr("没能选择这个游戏，请重新选择", "The game could not be selected, please select it again"));
  }
  auto& m = ctx_.main;
  // A key that names no route list would dial one game with no routes, a
  // line that carries nothing: the pick is refused and the choice stays.
  const int index = m.routetype.indexOf(pick->routeid);
  if (index < 0) {
    ctx_.platform.log.warning("picker", "picked route list \"" + pick->routeid + "\" is not among the route lists");
    return refusePick(ctx_.tr("此游戏暂时没有加速路由，请选择其它游戏或“其它所有游戏”",
                              "This game has no routes yet, please select another game or all other games"));
  }
  auto& s = ctx_.session;
  s.pickedrouteid = pick->routeid;
  s.pickedgamename = pick->name;
  s.pickedgamearea = pick->area;
  s.pickedgameclass = pick->zone;
  m.gamenameinfo.setCaption(s.pickedgamename);
  m.gameareainfo.setCaption(s.pickedgamearea);
  m.gameclassinfo.setCaption(s.pickedgameclass);
  m.routetype.setItemIndex(index);
  markGameChosen();
  finishPick();
}

void GamePicker::refusePick(const std::string& message) {
  ctx_.message(message, ui::MsgIcon::Warning);
  // The page that reported the pick shows the lists again for another try.
  if (pickerOpen()) loadPages();
}

void GamePicker::sBitBtn1Click() {
  if (!pickerOpen()) return;
  auto& m = ctx_.main;
  m.routetype.setItemIndex(0);
  m.gameareainfo.setCaption({});
  m.gameclassinfo.setCaption({});
  m.gamenameinfo.setCaption(ctx_.tr(kOtherGamesZh, kOtherGamesEn));
  markGameChosen();
  finishPick();
}

void GamePicker::sTabSheet1MouseMove() {
  if (pickerOpen()) ctx_.ui.setFocus(frmunit5_->wb1);
}

void GamePicker::sPageControl1Change() {
  auto& pages = ctx_.main.sPageControl1;
  for (int i = 0; i < pages.pageCount(); ++i) pages.page(i).setImageIndex(i == pages.activePage() ? 0 : 1);
}

void GamePicker::markGameChosen() { ctx_.main.addgame.setCaption(ctx_.tr("更换游戏", "ChangeGame")); }

void GamePicker::finishPick() {
  ctx_.ui.messageBox(ctx_.tr("请您选择好游戏后，再选择一条合适的线路，最后点击启动加速",
                             "Please select a good game, then choose a suitable line, and finally click Connect"),
                     ctx_.applicationTitle, ui::MsgIcon::None, ui::MsgButtons::Ok);
  frmunit5_->close();
}

void GamePicker::beforeExit() {
  if (!ctx_.session.loginok) return;
  const auto& m = ctx_.main;
  session::RegistryKey key(ctx_.platform, platform::Hive::LocalMachine, kMachineKey);
  key.writeText("apptype", std::to_string(m.sPageControl1.activePage()));
  key.writeText("routetype", std::to_string(m.routetype.itemIndex()));
  // The route list by its key too: a service that reorders its lists must
  // not hand the saved game another game's routes at the next start.
  key.writeText("routekey", m.routetype.text());
  key.writeText("gameareainfo", m.gameareainfo.caption());
  key.writeText("gamenameinfo", m.gamenameinfo.caption());
  key.writeText("gameclassinfo", m.gameclassinfo.caption());
}

}  // namespace zavik::catalogue
