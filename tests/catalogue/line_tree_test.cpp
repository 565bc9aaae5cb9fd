/*
 * Tests the line tree model on its own: its design columns and initial sort, row handles, redraw
 * batching, revision counters, each column's sort order, disabled input and column positions. Row
 * handles follow their rows through sorts and are released on clear. The row helper fills only the
 * fields the sort columns read, and names gives the row names in display order.
 */
#include "ui/line_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavik::ui {
namespace {

using ui::ps;

ps row(std::string name, std::string delay = "NA", std::string rate = "", std::string mode = "") {
  ps r;
  r.name = std::move(name);
  r.delay = std::move(delay);
  r.onlinerate = std::move(rate);
  r.l2tpstatus = std::move(mode);
  return r;
}

std::vector<std::string> names(const LineTree& t) {
  std::vector<std::string> out;
  for (const LineTree::Row& r : t) out.push_back(r.record.name);
  return out;
}

TEST(LineTree, DesignColumnsAndInitialSort) {
  LineTree t;
  EXPECT_EQ(t.name(), "vt1");
  const std::array<std::string, 4> titles{"线路名称", "延时(ms)", "在线率", "模式二"};
  EXPECT_EQ(t.columnTitles(), titles);
  const int widths[] = {170, 80, 70, 60};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.column(i).width, widths[i]);
  EXPECT_EQ(t.sortColumn(), 1);
  EXPECT_EQ(t.sortDirection(), SortDirection::Ascending);
}

TEST(LineTree, ReleasedRowsAreNeverFoundAgain) {
  LineTree t;
  const auto a = t.addRow(row("a"));
  const auto b = t.addRow(row("b"));
  t.setFocused(b);
  ASSERT_NE(t.find(a), nullptr);
  EXPECT_EQ(t.find(a)->name, "a");
  // Clearing releases every handle and drops the focus to 0.
  t.clear();
  // A result posted for a released row finds nothing and changes nothing.
  EXPECT_EQ(t.find(a), nullptr);
  EXPECT_FALSE(t.update(b, [](ps& r) { r.delay = "10"; }));
  EXPECT_FALSE(t.indexOf(a));
  EXPECT_EQ(t.focused(), 0u);
  // New rows get new handles: an old handle never names a new row.
  const auto c = t.addRow(row("c"));
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(t.find(b), nullptr);
  EXPECT_EQ(t.find(0), nullptr);
  t.setFocused(a);
  EXPECT_EQ(t.focused(), 0u);
}

TEST(LineTree, UpdateChangesALiveRowAndTellsTheFrontend) {
  LineTree t;
  int redraws = 0;
  t.setObserver([&] { ++redraws; });
  const auto h = t.addRow(row("a"));
  const int before = redraws;
  EXPECT_TRUE(t.update(h, [](ps& r) {
    r.delay = "42";
    ++r.losttimes;
  }));
  // The update runs the mutator on the live row and notifies the observer at least once.
  EXPECT_GT(redraws, before);
  EXPECT_EQ(t.find(h)->delay, "42");
  EXPECT_EQ(t.find(h)->losttimes, 1);
}

TEST(LineTree, ABatchTellsTheFrontendOnceWhenTheOutermostBatchEnds) {
  LineTree t;
  int redraws = 0;
  std::size_t rowsSeen = 0;
  t.setObserver([&] {
    ++redraws;
    rowsSeen = t.rowCount();
  });
  t.addRow(row("old"));
  redraws = 0;
  {
    LineTree::Batch outer(t);
    t.clear();
    const auto a = t.addRow(row("a", "12"));
    {
      LineTree::Batch inner(t);
      t.addRow(row("b", "3"));
      t.setFocused(a);
    }
    t.sort();
    t.setColumnWidth(0, 90);
    EXPECT_EQ(redraws, 0);
  }
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(rowsSeen, 2u);
  EXPECT_EQ(names(t), (std::vector<std::string>{"b", "a"}));

  // A batch that changed nothing, or only set what was already set, is silent.
  {
    LineTree::Batch batch(t);
    t.setFocused(t.focused());
    t.setColumnWidth(0, 90);
    t.setColumnWidth(7, 10);
  }
  EXPECT_EQ(redraws, 1);
  // Outside a batch every change tells at once again.
  t.setColumnWidth(0, 91);
  EXPECT_EQ(redraws, 2);
}

TEST(LineTree, RevisionsCountReleasesSortsAndUpdates) {
  LineTree t;
  const auto counts = [&t] {
    const auto& r = t.revisions();
    return std::vector<std::uint64_t>{r.released, r.sorted, r.updated, r.lastUpdated};
  };
  using Counts = std::vector<std::uint64_t>;
  // released counts clears that had rows. sorted counts only the sort that puts b (7) before a
  // (40), not a one-row sort or one without a sort column. updated counts successful updates, and
  // lastUpdated holds the latest one's handle.
  t.clear();  // nothing to release
  const auto a = t.addRow(row("a", "40"));
  t.sort();  // one row: nothing moves
  EXPECT_EQ(counts(), (Counts{0, 0, 0, 0}));
  const auto b = t.addRow(row("b", "7"));
  t.sort();
  t.setSort(-1, SortDirection::Ascending);
  t.sort();  // no sort column
  EXPECT_EQ(counts(), (Counts{0, 1, 0, 0}));
  t.update(b, [](ps& r) { r.delay = "8"; });
  t.update(a, [](ps& r) { r.delay = "9"; });
  EXPECT_EQ(counts(), (Counts{0, 1, 2, a}));
  t.clear();
  // The failed update on a released row changes no counter.
  EXPECT_FALSE(t.update(b, [](ps& r) { r.delay = "1"; }));
  t.clear();  // already empty
  EXPECT_EQ(counts(), (Counts{1, 1, 2, a}));
}

TEST(LineTree, UnmeasuredDelaysSortAfterEveryMeasuredOne) {
  LineTree t;
  // Each row is named after its delay, so the order can be read off directly.
  for (const char* d : {"NA", "120", "禁ping", "5", "Unknown", "超时", "-3", "300"}) t.addRow(row(d, d));
  t.sort();  // column 1 ascending
  // Numeric delays, negatives included, come first in value order; the texts that are not numbers
  // follow in insertion order.
  EXPECT_EQ(names(t), (std::vector<std::string>{"-3", "5", "120", "300", "NA", "禁ping", "Unknown", "超时"}));
  t.setSort(LineTree::kDelayColumn, SortDirection::Descending);
  t.sort();
  // Reversed by key; the unmeasured rows keep their order among themselves.
  EXPECT_EQ(names(t), (std::vector<std::string>{"NA", "禁ping", "Unknown", "超时", "300", "120", "5", "-3"}));
}

TEST(LineTree, EqualKeysKeepTheirCurrentOrderInBothDirections) {
  LineTree t;
  t.addRow(row("d", "NA", "50%"));
  t.addRow(row("a", "NA", "90%"));
  t.addRow(row("c", "NA", "50%"));
  t.addRow(row("b", "NA", "90%"));
  t.setSort(LineTree::kOnlineRateColumn, SortDirection::Ascending);
  t.sort();
  // Equal rates keep insertion order: d before c, and a before b.
  EXPECT_EQ(names(t), (std::vector<std::string>{"d", "c", "a", "b"}));
  t.setSort(LineTree::kOnlineRateColumn, SortDirection::Descending);
  t.sort();
  // Descending reverses the rate groups but not the order within each group.
  EXPECT_EQ(names(t), (std::vector<std::string>{"a", "b", "d", "c"}));
  // Sorting again changes nothing.
  t.sort();
  EXPECT_EQ(names(t), (std::vector<std::string>{"a", "b", "d", "c"}));
}

TEST(LineTree, TextKeysCompareByteByByteAndCaseSensitive) {
  LineTree t;
  for (const char* n : {"b", "东京3", "B", "a", "华东1", "A"}) t.addRow(row(n));
  t.setSort(LineTree::kNameColumn, SortDirection::Ascending);
  t.sort();
  // Upper case before lower case; CJK (code point order) after ASCII.
  EXPECT_EQ(names(t), (std::vector<std::string>{"A", "B", "a", "b", "东京3", "华东1"}));
}

TEST(LineTree, HandlesFollowTheirRowsThroughASort) {
  LineTree t;
  const auto slow = t.addRow(row("slow", "300"));
  const auto fast = t.addRow(row("fast", "3"));
  t.sort();
  // After the sort, handleAt and indexOf follow the rows; an index past the end gives handle 0.
  EXPECT_EQ(t.handleAt(0), fast);
  EXPECT_EQ(t.indexOf(slow), 1u);
  EXPECT_EQ(t.handles(), (std::vector<LineTree::Handle>{fast, slow}));
  EXPECT_EQ(t.handleAt(2), 0u);
}

TEST(LineTree, UserInputIsIgnoredWhileDisabled) {
  LineTree t;
  const auto h = t.addRow(row("a"));
  int clicks = 0, headers = 0;
  t.onClick = [&] { ++clicks; };
  t.onHeaderClick = [&](int) { ++headers; };
  t.setEnabled(false);
  // While the tree is disabled, a click neither reports nor focuses the row.
  t.clickRow(h);
  t.headerClick(0);
  EXPECT_EQ(clicks + headers, 0);
  EXPECT_EQ(t.focused(), 0u);
  t.setEnabled(true);
  t.clickRow(h);
  t.headerClick(0);
  // Column 4 does not exist, so this header click is not reported.
  t.headerClick(4);  // no such column
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(t.focused(), h);
}

TEST(LineTree, ColumnPositionsMustBeAPermutation) {
  LineTree t;
  t.setColumnPositions({3, 2, 1, 0});
  EXPECT_EQ(t.column(0).position, 3);
  // A list with a repeated position is rejected and the earlier positions stay.
  t.setColumnPositions({0, 0, 1, 2});
  EXPECT_EQ(t.column(0).position, 3);
  t.setColumnWidth(1, 120);
  EXPECT_EQ(t.column(1).width, 120);
}

}  // namespace
}  // namespace zavik::ui
