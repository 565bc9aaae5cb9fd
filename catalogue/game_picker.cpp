#include "catalogue/game_picker.h"

#include "catalogue/pick_address.h"
#include "session/registry_key.h"
#include "session/registry_keys.h"

namespace zavik::catalogue {
namespace {

constexpr std::string_view kOtherGamesZh = "其它所有游戏";
constexpr std::string_view kOtherGamesEn = "all other games";
constexpr std::string_view kHotGamesPath = "/sysadmin/gameapi/hotnodra28.php";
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
  const std::string base = "http://" + ctx_.session.serverhost;
  f.wb1.navigate(base + std::string(kHotGamesPath));
  f.wb2.navigate(base + std::string(kGameListPath));
  f.setCaption(ctx_.tr("选择游戏", "select game"));
  f.sTabSheet1.setCaption(ctx_.tr("热门游戏", "hot game"));
  f.sTabSheet2.setCaption(ctx_.tr("游戏大全", "game list"));
  f.sTabSheet3.setCaption(ctx_.tr("其它游戏", "other game"));
  f.sLabel1.setCaption(ctx_.tr("如果游戏大全中没有包含您所玩的游戏，请选择点击  \"其他所有游戏\"  即可;也可以联系客服手动添加",
                               "If the game does not include the game list, please contact customer service or "
                               "click on all other games"));
  f.sBitBtn1.setCaption(ctx_.tr(kOtherGamesZh, "all other games"));
}

void GamePicker::wb1NavigateComplete2(const std::string& url, const std::string& pageCharset) {
  // A page that finishes after the pick closed the window changes nothing.
  if (!pickerOpen()) return;
  // Pages report addresses percent-encoded in the charset they declare;
  // the game name must arrive as the user reads it.
  const std::string address = decodeNavigatedAddress(url, pageCharset);
  if (!isPickAddress(address)) return;
  if (const auto pick = parsePickAddress(address)) {
    auto& s = ctx_.session;
    s.pickedrouteid = pick->routeid;
    s.pickedgamename = pick->name;
    s.pickedgamearea = pick->area;
    s.pickedgameclass = pick->zone;
    auto& m = ctx_.main;
    m.gamenameinfo.setCaption(s.pickedgamename);
    m.gameareainfo.setCaption(s.pickedgamearea);
    m.gameclassinfo.setCaption(s.pickedgameclass);
    // A key that is no route list selects none: dialled as for one game,
    // with no game routes.
    m.routetype.setItemIndex(m.routetype.indexOf(s.pickedrouteid));
    markGameChosen();
  } else {
    // A part or value missing: the main window keeps its choice.
    ctx_.platform.log.info("picker", "pick address without all its parts");
  }
  finishPick();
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
  key.writeText("gameareainfo", m.gameareainfo.caption());
  key.writeText("gamenameinfo", m.gamenameinfo.caption());
  key.writeText("gameclassinfo", m.gameclassinfo.caption());
}

}  // namespace zavik::catalogue
