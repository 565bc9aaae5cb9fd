/*
 * Exercises the line browser against a hand-built session and main window. SetUp wires the
 * browser's handlers, seeds the session with a parsed catalogue and loads the area names. Each
 * test then drives the controls (area combo, search box and button, refresh item N14, tree clicks
 * and headers) and checks three things: the tree rows, the line combo and the messages recorded by
 * the simulated UI. The catalogue's four areas cover a normal area, one whose values are all
 * empty, a second normal area, and one whose middle entry carries a mode-two flag that is not an
 * integer.
 */
#include "catalogue/line_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_platform.h"

namespace zavik::catalogue {
namespace {

using platform::Hive;
using ui::MsgIcon;

// Saved area and line indices are read from this key, from string values named AREACombobox2 and
// IPCombobox2.
constexpr const char* kMachineKey = "SOFTWARE\\zaviknodraclient";

// Field 1 values scrambled as the service does for 127.0.0.1 and 10.1.2.3.
#define LOOPBACK "k5RelVVNUTRHcEJkVTFSNA=="
#define TEN "k1ha1VVFYVRWTTBlVTEwOQ=="

// The flag of 东京3 is spelled 01 and still counts as supported; 空 has only empty values; in 坏 the
// flag yes is not an integer, so a fill stops at that entry.
constexpr const char* kCatalogue =
    "[华东]\n"
    "华东1=" LOOPBACK ",98%,1,1\n"
    "华南2=" TEN ",50%,0,3\n"
    "东京3=" LOOPBACK ",10%,01,2\n"
    "[空]\n"
    "a=\n"
    "b=\n"
    "[美国]\n"
    "us1=" LOOPBACK ",70%,1,1\n"
    "us2=" TEN ",60%,0,1\n"
    "[坏]\n"
    "ok1=" LOOPBACK ",1%,1,1\n"
    "bad=" LOOPBACK ",1%,yes,1\n"
    "ok2=" LOOPBACK ",1%,1,1\n";

struct LineBrowserTest : ::testing::Test {
  testing::SimPlatform sim;
  session::SessionState session;
  ui::MainWindow main{sim.loop};
  Context ctx{sim.platform, sim.ui, session, main};
  service::ServiceHosts hosts;
  LineBrowser browser{ctx, hosts};

  void SetUp() override {
    // Handlers are wired first so that every control action in the tests reaches the browser.
    browser.attach();
    // The refresh URL is built from the server host, view string and user name set here.
    session.serverhost = "127.0.0.1:8080";
    session.viewstr = "V";
    session.username = "alice";
    session.vpnlistini = util::IniDocument::parse(kCatalogue);
    // Only the area names are loaded; each test selects an area itself to start a fill.
    main.AreaTxt2.setItems(session.vpnlistini.sectionNames());
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& r : main.vt1) out.push_back(r.record.name);
    return out;
  }
  // A null leaves the value absent, which loadareas treats like an empty or negative index.
  void saveChoice(const char* area, const char* line) {
    if (area) sim.setString(Hive::LocalMachine, kMachineKey, "AREACombobox2", area);
    if (line) sim.setString(Hive::LocalMachine, kMachineKey, "IPCombobox2", line);
  }
  // Gives each row of the tree the delay of the same index.
  void setDelays(const std::vector<std::string>& delays) {
    // Delays are given in display order, since handleAt counts rows as they are currently shown.
    for (std::size_t i = 0; i < delays.size(); ++i)
      main.vt1.update(main.vt1.handleAt(i), [&](ps& r) { r.delay = delays[i]; });
  }
};

using Names = std::vector<std::string>;

TEST_F(LineBrowserTest, AreaFillListsValuedLinesInCatalogueOrder) {
  // Text typed before a fill does not filter it; the fill empties the search box instead.
  main.linenametxt.setText("东");
  main.AreaTxt2.select(0);
  EXPECT_EQ(rows(), (Names{"华东1", "华南2", "东京3"}));
  EXPECT_EQ(main.vt1.recordAt(0).ip, "127.0.0.1");
  EXPECT_EQ(main.vt1.recordAt(1).ip, "10.1.2.3");
  // The flag 01 of 东京3 is read as the integer 1, so its row shows as supported.
  EXPECT_EQ(main.vt1.recordAt(2).l2tpstatus, "支持");
  EXPECT_EQ(main.IPAddrTxt.items(), (Names{"华东1", "华南2", "东京3"}));
  EXPECT_EQ(main.IPAddrTxt.text(), "华东1");
  EXPECT_EQ(main.linenametxt.text(), "");
  // The first row's handle is kept to check that the next fill releases it.
  const auto old = main.vt1.handleAt(0);

  // Every value empty: the combo lists the names, the tree nothing.
  main.AreaTxt2.select(1);
  EXPECT_TRUE(main.vt1.empty());
  EXPECT_EQ(main.vt1.find(old), nullptr);
  EXPECT_EQ(main.IPAddrTxt.items(), (Names{"a", "b"}));
  EXPECT_EQ(main.IPAddrTxt.text(), "a");

  // An area the document does not have.
  main.AreaTxt2.setItems({"无"});
  main.AreaTxt2.select(0);
  EXPECT_TRUE(main.vt1.empty());
  EXPECT_EQ(main.IPAddrTxt.count(), 0);
  EXPECT_TRUE(sim.ui.messages.empty());
}

TEST_F(LineBrowserTest, FillsAreRefusedWhileTheBatchTestRuns) {
  struct Case {
    int langmode;
    std::string text;
  };
  const Case cases[] = {{1, "请先关闭测速"},
                        {2, "please close bat speed"},
                        {3, "請先關閉測速"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    // Each round first fills area 0 with testing off, so the tree has rows to keep.
    session.speedtesting = false;
    main.AreaTxt2.select(0);
    const auto kept = main.vt1.handles();
    session.langmode = c.langmode;
    session.speedtesting = true;
    sim.ui.messages.clear();

    // With the batch test flagged, choosing another area shows the refusal in the session's
    // language and leaves the fill undone.
    main.AreaTxt2.select(2);
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.text);
    EXPECT_EQ(sim.ui.messages[0].caption, ctx.applicationTitle);
    EXPECT_EQ(sim.ui.messages[0].icon, MsgIcon::Information);
    // The combo shows the new area; tree and line combo the previous one.
    EXPECT_EQ(main.AreaTxt2.text(), "美国");
    EXPECT_EQ(main.vt1.handles(), kept);
    EXPECT_NE(main.vt1.find(kept[0]), nullptr);
    EXPECT_EQ(main.IPAddrTxt.text(), "华东1");
  }
}

TEST_F(LineBrowserTest, EntryWithBadModeTwoFlagStopsTheFillWithAMessage) {
  // The fill adds ok1, then converting the flag of bad fails; the error is shown and ok2 is never
  // added.
  main.AreaTxt2.select(3);
  EXPECT_EQ(rows(), (Names{"ok1"}));
  // The line combo still lists the area's lines, not the previous area's.
  EXPECT_EQ(main.IPAddrTxt.items(), (Names{"ok1", "bad", "ok2"}));
  // The combo holds every key of the area wherever the rows stopped, and its first key is
  // selected.
  EXPECT_EQ(main.IPAddrTxt.text(), "ok1");
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "'yes' is not a valid integer value");
  EXPECT_EQ(sim.ui.messages[0].icon, MsgIcon::Error);
}

TEST_F(LineBrowserTest, SearchListsMatchingLinesAndFocusesTheFirst) {
  struct Case {
    int area;
    std::string text;
    Names rows;
    std::string line;  // IPAddrTxt text afterwards
  };
  // Matching is a substring test on the name exactly as typed, and empty text lists every valued
  // line. When nothing matches, the line combo falls back to the area's first line; otherwise it
  // shows the first matching row.
  const Case cases[] = {
      {0, "东", {"华东1", "东京3"}, "华东1"},
      {0, "东京", {"东京3"}, "东京3"},
      {0, "", {"华东1", "华南2", "东京3"}, "华东1"},
      // As typed: blanks count, letter case counts.
      {0, " 东", {}, "华东1"},
      {2, "US", {}, "us1"},
      {2, "s2", {"us2"}, "us2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    main.AreaTxt2.select(c.area);
    main.linelabel.setCaption("before");
    main.linenametxt.setText(c.text);
    main.linenamesearch.click();
    EXPECT_EQ(session.searchareaindex, c.area);
    // A search keeps the chosen area and relists all its lines in the combo whatever matched. It
    // also focuses row 0, whose handle is 0 when nothing matched.
    EXPECT_EQ(main.AreaTxt2.itemIndex(), c.area);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(main.IPAddrTxt.items(), session.vpnlistini.keys(main.AreaTxt2.text()));
    EXPECT_EQ(main.IPAddrTxt.text(), c.line);
    EXPECT_EQ(main.vt1.focused(), main.vt1.handleAt(0));
    // Unlike an area fill, a search keeps the typed text and does not touch the line label.
    EXPECT_EQ(main.linenametxt.text(), c.text);
    EXPECT_EQ(main.linelabel.caption(), "before");
  }
  EXPECT_TRUE(sim.ui.messages.empty());
}

TEST_F(LineBrowserTest, EnterInTheSearchBoxSearches) {
  main.AreaTxt2.select(0);
  main.linenametxt.setText("华南");
  // Only key code 13 (Enter) starts a search; an ordinary key leaves the three rows as they are.
  main.linenametxt.keyPress('a');
  EXPECT_EQ(rows().size(), 3u);
  main.linenametxt.keyPress(13);
  EXPECT_EQ(rows(), (Names{"华南2"}));
  // Not while the button is disabled (a connection exists).
  main.linenamesearch.setEnabled(false);
  main.linenametxt.setText("东");
  main.linenametxt.keyPress(13);
  EXPECT_EQ(rows(), (Names{"华南2"}));
}

TEST_F(LineBrowserTest, SearchWhileTestingReloadsTheListsOnly) {
  main.AreaTxt2.select(0);
  const auto kept = main.vt1.handles();
  // Testing is flagged and the catalogue swapped without a fill, so only the refusal's reload can
  // bring the new names in.
  session.speedtesting = true;
  session.vpnlistini = util::IniDocument::parse("[华东]\n新1=x,1,1,1\n新2=x,1,1,1\n[其他]\n");
  main.linenametxt.setText("新");
  main.linenamesearch.click();
  ASSERT_EQ(sim.ui.messages.size(), 1u);
  EXPECT_EQ(sim.ui.messages[0].text, "请先关闭测速");
  EXPECT_EQ(main.AreaTxt2.items(), (Names{"华东", "其他"}));
  EXPECT_EQ(main.AreaTxt2.itemIndex(), 0);
  EXPECT_EQ(main.IPAddrTxt.items(), (Names{"新1", "新2"}));
  // The line combo gets the new keys but no selection, and the tree keeps the old area's rows.
  EXPECT_EQ(main.IPAddrTxt.itemIndex(), -1);
  EXPECT_EQ(main.vt1.handles(), kept);
}

TEST_F(LineBrowserTest, LoadareasRestoresTheSavedChoice) {
  struct Case {
    const char* area;  // saved values; null = absent
    const char* line;
    int areaIndex;
    std::string lineText;
    Names rows;
    bool searchTextKept;  // the restored branch keeps it; the area fill clears it
  };
  const Names east{"华东1", "华南2", "东京3"}, us{"us1", "us2"};
  // Absent, empty and -1 values all give index 0 for both combos; a saved area of 1 selects 空,
  // whose empty values give the line a but no rows.
  const Case cases[] = {
      {nullptr, nullptr, 0, "华东1", east, true},
      {"", "", 0, "华东1", east, true},
      {"-1", "-1", 0, "华东1", east, true},
      {"2", "1", 2, "us2", us, true},
      // An area beyond the list: the first area and its first line.
      {"7", "1", 0, "华东1", east, false},
      // A line beyond the list: no line selected.
      {"2", "9", 2, "", us, true},
      {"1", nullptr, 1, "a", {}, true},
      // Not a number: the restore ends where it failed.
      {"x", "1", 0, "华东1", east, false},
      {"2", "y", 2, "", us, true},
      // The start-up fill ignores a bad entry: the rows before it stay, no message.
      {"3", "2", 3, "ok2", {"ok1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.area ? c.area : "absent") + "/" + (c.line ? c.line : "absent"));
    // Each case builds its own platform, session, window and browser so one case's saved values
    // never reach the next.
    testing::SimPlatform fresh;
    session::SessionState s;
    s.vpnlistini = util::IniDocument::parse(kCatalogue);
    ui::MainWindow m{fresh.loop};
    Context cx{fresh.platform, fresh.ui, s, m};
    LineBrowser b{cx, hosts};
    if (c.area) fresh.setString(Hive::LocalMachine, kMachineKey, "AREACombobox2", c.area);
    if (c.line) fresh.setString(Hive::LocalMachine, kMachineKey, "IPCombobox2", c.line);
    m.linenametxt.setText("typed");

    b.loadareas();
    EXPECT_EQ(m.AreaTxt2.items(), (Names{"华东", "空", "美国", "坏"}));
    EXPECT_EQ(m.AreaTxt2.itemIndex(), c.areaIndex);
    EXPECT_EQ(m.IPAddrTxt.text(), c.lineText);
    std::vector<std::string> names;
    for (const auto& r : m.vt1) names.push_back(r.record.name);
    EXPECT_EQ(names, c.rows);
    EXPECT_EQ(m.linenametxt.text(), c.searchTextKept ? "typed" : "");
    EXPECT_TRUE(fresh.ui.messages.empty());
    // The key exists afterwards even in the cases that wrote nothing, so loadareas creates it.
    EXPECT_TRUE(fresh.registry.keyExists(Hive::LocalMachine, kMachineKey));
  }
}

TEST_F(LineBrowserTest, LoadareasWithoutUsableRegistryOrCatalogue) {
  // The key is missing and cannot be created: the first area and line.
  sim.registry.setReadOnly(true);
  browser.loadareas();
  EXPECT_EQ(main.AreaTxt2.text(), "华东");
  EXPECT_EQ(main.IPAddrTxt.text(), "华东1");
  EXPECT_EQ(rows().size(), 3u);

  // A saved value of another type ends the restore like a bad number.
  testing::SimPlatform typed;
  typed.registry.createKey(Hive::LocalMachine, kMachineKey);
  typed.registry.writeValue(Hive::LocalMachine, kMachineKey, "AREACombobox2", platform::RegValue{2u});
  session::SessionState s;
  s.vpnlistini = util::IniDocument::parse(kCatalogue);
  ui::MainWindow m{typed.loop};
  Context cx{typed.platform, typed.ui, s, m};
  // A temporary browser over its own window; only that window's combos are checked afterwards.
  LineBrowser{cx, hosts}.loadareas();
  EXPECT_EQ(m.AreaTxt2.text(), "华东");
  EXPECT_EQ(m.IPAddrTxt.text(), "华东1");

  // An empty catalogue (empty login reply): no areas, no lines.
  session.vpnlistini = {};
  // loadareas reads the session's catalogue when called, so an empty document leaves both combos
  // and the tree empty.
  browser.loadareas();
  EXPECT_EQ(main.AreaTxt2.count(), 0);
  EXPECT_EQ(main.IPAddrTxt.count(), 0);
  EXPECT_TRUE(main.vt1.empty());
}

TEST_F(LineBrowserTest, RefreshReplacesTheCatalogueAndRestoresTheSavedArea) {
  struct Case {
    int langmode;
    std::string path;
  };
  // Modes 0 and 1 share the plain script; modes 2 and 3 add a language suffix.
  const Case cases[] = {{0, "/sysadmin/useradmin/flushvpnlistnodra28.php"},
                        {1, "/sysadmin/useradmin/flushvpnlistnodra28.php"},
                        {2, "/sysadmin/useradmin/flushvpnlistnodra28_en.php"},
                        {3, "/sysadmin/useradmin/flushvpnlistnodra28_tw.php"}};
  // Saved once for all rounds: area index 1 and line index 0, that is 乙 and y1 after the refresh.
  saveChoice("1", "0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    session.langmode = c.langmode;
    // Each round restores the fixture catalogue, because the previous refresh replaced it.
    session.vpnlistini = util::IniDocument::parse(kCatalogue);
    // Cleared so that the count below covers only this round's request.
    sim.http.requests.clear();
    sim.http.reply("http://127.0.0.1:8080" + c.path, "[甲]\nx1=" LOOPBACK ",1,1,1\n[乙]\ny1=" TEN
                                                     ",2,0,1\ny2=" TEN ",3,0,1\n");
    main.AreaTxt2.select(0);
    main.linenametxt.setText("typed");

    main.N14.click();
    ASSERT_EQ(sim.http.requests.size(), 1u);
    EXPECT_EQ(sim.http.requests[0].method, "GET");
    // The query carries the session's view string and user name, and the expected text matches the
    // built URL character for character.
    EXPECT_EQ(sim.http.requests[0].url, "http://127.0.0.1:8080" + c.path + "?viewstr=V&&viewuser=alice");
    EXPECT_EQ(session.vpnlistini.sectionNames(), (Names{"甲", "乙"}));
    // The area saved at the last close, not the one chosen before.
    EXPECT_EQ(main.AreaTxt2.items(), (Names{"甲", "乙"}));
    EXPECT_EQ(main.AreaTxt2.text(), "乙");
    EXPECT_EQ(main.IPAddrTxt.text(), "y1");
    EXPECT_EQ(rows(), (Names{"y1", "y2"}));
    EXPECT_EQ(main.vt1.recordAt(0).ip, "10.1.2.3");
    EXPECT_EQ(main.linenametxt.text(), "");
    EXPECT_TRUE(sim.ui.messages.empty());
  }
}

TEST_F(LineBrowserTest, RefreshWithAnEmptyReplyKeepsEverything) {
  struct Case {
    int langmode;
    std::string text;
  };
  const Case cases[] = {{1, "无法更新服务器列表，请稍后再试"},
                        {2, "Unable to update the server list, please try again later"},
                        {3, "無法更新服務器列表，請稍後再試"}};
  // Area 2 is chosen first so the test can see that a failed refresh keeps it.
  main.AreaTxt2.select(2);
  const auto kept = main.vt1.handles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    session.langmode = c.langmode;
    sim.ui.messages.clear();
    main.N14.click();  // no handler: the request fails with an empty body
    ASSERT_EQ(sim.ui.messages.size(), 1u);
    EXPECT_EQ(sim.ui.messages[0].text, c.text);
    // The failure message carries no icon, unlike the refusal shown while testing.
    EXPECT_EQ(sim.ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(session.vpnlistini.sectionNames(), (Names{"华东", "空", "美国", "坏"}));
    EXPECT_EQ(main.AreaTxt2.text(), "美国");
    EXPECT_EQ(main.IPAddrTxt.text(), "us1");
    EXPECT_EQ(main.vt1.handles(), kept);
  }
}

TEST_F(LineBrowserTest, ClickedRowBecomesTheCurrentLine) {
  struct Case {
    int langmode;
    std::string label;
  };
  // Mode 2 uses an English prefix; modes 1 and 3 differ only in script.
  const Case cases[] = {{1, "当前节点：东京3"}, {2, "Line:东京3"}, {3, std::string("當前節點：") + "东京3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.langmode);
    session.langmode = c.langmode;
    main.AreaTxt2.select(0);
    main.vt1.clickRow(main.vt1.handleAt(2));
    EXPECT_EQ(main.IPAddrTxt.text(), "东京3");
    EXPECT_EQ(main.linelabel.caption(), c.label);
    // The combo is moved back to the first line so the double click's effect on it is visible.
    main.IPAddrTxt.setItemIndex(0);
    main.vt1.dblClickRow(main.vt1.handleAt(2));
    EXPECT_EQ(main.IPAddrTxt.text(), "东京3");
  }
  // No focused row: the first line.
  main.vt1.clickRow(0);
  EXPECT_EQ(main.IPAddrTxt.text(), "华东1");
  // A row whose name the combo does not offer: no line selected.
  main.vt1.clickRow(main.vt1.handleAt(1));
  // The first click focuses 华南2 while the combo still offers it; only the second click runs after
  // the items are replaced.
  main.IPAddrTxt.setItems({"其他"});
  main.vt1.clickRow(main.vt1.handleAt(1));
  EXPECT_EQ(main.IPAddrTxt.itemIndex(), -1);
}

TEST_F(LineBrowserTest, HeaderClicksToggleTheDirectionAlsoForAnotherColumn) {
  main.AreaTxt2.select(0);
  // Delays in catalogue order: 华东1 gets 120, 华南2 gets NA, 东京3 gets 30.
  setDelays({"120", "NA", "30"});
  struct Step {
    int column;
    ui::SortDirection direction;
    Names rows;
  };
  using ui::SortDirection;
  // Each click flips the direction, whichever column it hits. An unmeasured delay sorts after
  // measured ones when ascending and before them when descending. The equal 支持 keys in column 3
  // keep the order of the previous step.
  const Step steps[] = {
      // Starting from delay ascending, a click on the name sorts by name descending.
      {0, SortDirection::Descending, {"华南2", "华东1", "东京3"}},
      {0, SortDirection::Ascending, {"东京3", "华东1", "华南2"}},
      {1, SortDirection::Descending, {"华南2", "华东1", "东京3"}},
      {1, SortDirection::Ascending, {"东京3", "华东1", "华南2"}},
      {2, SortDirection::Descending, {"华东1", "华南2", "东京3"}},
      {3, SortDirection::Ascending, {"华南2", "华东1", "东京3"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.column);
    main.vt1.headerClick(s.column);
    EXPECT_EQ(main.vt1.sortColumn(), s.column);
    EXPECT_EQ(main.vt1.sortDirection(), s.direction);
    EXPECT_EQ(rows(), s.rows);
    // The visible order agrees with the tree's comparison wherever keys differ.
    for (std::size_t i = 0; i + 1 < main.vt1.rowCount(); ++i) {
      const ps& p = main.vt1.recordAt(i);
      const ps& q = main.vt1.recordAt(i + 1);
      // vt1CompareNodes already takes the current column and direction into account, so every
      // neighbour pair with different cell text must compare as -1.
      if (ui::LineTree::cellText(p, s.column) != ui::LineTree::cellText(q, s.column)) {
        EXPECT_EQ(browser.vt1CompareNodes(p, q), -1) << p.name << " " << q.name;
      }
    }
  }
}

TEST_F(LineBrowserTest, AFillRedrawsTheTreeOnceWithAllItsRows) {
  const struct {
    const char* what;
    int area;
    Names rows;
  } cases[] = {{"an area", 0, {"华东1", "华南2", "东京3"}},
               {"another area", 2, {"us1", "us2"}},
               {"a bad entry stops the fill", 3, {"ok1"}},
               {"an area without valued lines", 1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Names> seen;
    // The observer records the rows at every redraw; each fill must cause exactly one redraw,
    // showing its final rows.
    main.vt1.setObserver([&] { seen.push_back(rows()); });
    main.AreaTxt2.select(c.area);
    EXPECT_EQ(seen, std::vector<Names>{c.rows});
  }
  main.vt1.setObserver(nullptr);
}

TEST_F(LineBrowserTest, FillsDoNotSort) {
  main.AreaTxt2.select(0);
  main.vt1.headerClick(0);  // name descending
  // A second fill of the same area shows catalogue order again, because rows are added without
  // sorting.
  main.AreaTxt2.select(0);
  EXPECT_EQ(rows(), (Names{"华东1", "华南2", "东京3"}));
}

TEST_F(LineBrowserTest, PaintingOfTreeRows) {
  main.AreaTxt2.select(0);
  // Only the first two rows get delays; 东京3 keeps NA.
  setDelays({"210", "NA"});
  const auto first = main.vt1.handleAt(0), second = main.vt1.handleAt(1);
  main.vt1.clickRow(second);
  // The unfocused row at 210 ms takes the medium background in plain text.
  EXPECT_EQ(browser.vt1DrawText(first, 0), (CellPaint{rgb(200, 255, 150), false, std::nullopt}));
  // The focused NA row has no delay colour, so it takes the focused background, bold text and the
  // focused font colour.
  EXPECT_EQ(browser.vt1DrawText(second, 3), (CellPaint{kFocusedBackground, true, kFocusedFont}));
  main.AreaTxt2.select(0);
  // The refill released the old handle, so painting it gives the default CellPaint.
  EXPECT_EQ(browser.vt1DrawText(first, 0), CellPaint{});
}

}  // namespace
}  // namespace zavik::catalogue
