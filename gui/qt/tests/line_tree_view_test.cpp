// The line list's Qt model following the tree: fills row by row and in one
// batch, re-sorts, value updates and the focused row's highlight, with the
// view shown so it lays out what the model reports.
#include <gtest/gtest.h>

#include <QFont>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/qt/binder.h"
#include "gui/qt/line_tree_view.h"

namespace zavik::gui::testing {
namespace {

using ui::LineTree;

ui::ps line(std::string name, std::string delay) {
  ui::ps r;
  r.name = std::move(name);
  r.delay = std::move(delay);
  r.onlinerate = "50%";
  return r;
}

// Names and delays away from a tidy shape: repeats, an empty name, failure
// texts among measured delays.
std::vector<ui::ps> lines(int count, const std::string& prefix = "线路") {
  const char* delays[] = {"310", "NA", "12", "超时", "禁ping", "12", "7"};
  std::vector<ui::ps> out;
  for (int i = 0; i < count; ++i)
    out.push_back(line(i % 9 == 4 ? std::string() : prefix + std::to_string(i % 6), delays[i % 7]));
  return out;
}

struct LineTreeViewTest : ::testing::Test {
  LineTree tree;
  WidgetRegistry registry;
  Binder binder{registry};
  std::unique_ptr<LineTreeView> view;

  void SetUp() override {
    view = std::make_unique<LineTreeView>(tree, binder, nullptr);
    view->resize(420, 200);
    view->show();
    QCoreApplication::processEvents();
  }
  LineTreeModel& model() { return *view->lineModel(); }

  void fill(const std::vector<ui::ps>& records, bool batched) {
    std::optional<LineTree::Batch> batch;
    if (batched) batch.emplace(tree);
    tree.clear();
    for (const auto& r : records) tree.addRow(r);
  }
  bool highlighted(int row) { return model().index(row, 0).data(Qt::FontRole).value<QFont>().bold(); }

  // The model lists the tree's rows in its order, and the view lays them
  // all out: the last row can be scrolled to.
  void expectShowsTheTree() {
    QCoreApplication::processEvents();
    ASSERT_EQ(model().rowCount(), static_cast<int>(tree.rowCount()));
    for (int r = 0; r < model().rowCount(); ++r) {
      const auto h = tree.handleAt(static_cast<size_t>(r));
      ASSERT_EQ(model().handleAt(r), h) << "row " << r;
      ASSERT_EQ(model().rowOf(h), r);
      ASSERT_EQ(model().index(r, 0).data().toString(), QString::fromStdString(tree.recordAt(static_cast<size_t>(r)).name));
    }
    if (tree.empty()) return;
    const QModelIndex last = model().index(model().rowCount() - 1, 0);
    view->scrollTo(last);
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(last)));
    // The tree's focused row is the view's current row.
    EXPECT_EQ(view->currentIndex().row(), model().rowOf(tree.focused()));
  }
};

TEST_F(LineTreeViewTest, FillsShowEveryRowAndABatchedRefillIsOneReset) {
  fill(lines(7, "old"), false);
  const struct {
    const char* what;
    int rows;
    bool batched;
    int resets, inserts;
  } cases[] = {
      {"row by row", 40, false, 1, 40},
      {"batched", 65, true, 1, 0},
      {"batched to empty", 0, true, 1, 0},
      {"row by row onto an empty list", 3, false, 0, 3},
      {"batched to empty again", 0, true, 1, 0},
      // Nothing to release: the new rows are inserted at once.
      {"batched onto an empty list", 30, true, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model(), &QAbstractItemModel::rowsInserted);
    fill(lines(c.rows), c.batched);
    EXPECT_EQ(resets.count(), c.resets);
    EXPECT_EQ(inserts.count(), c.inserts);
    expectShowsTheTree();
  }
}

TEST_F(LineTreeViewTest, ReSortIsALayoutChangeAndTheHighlightFollowsTheFocusedRow) {
  fill(lines(30), true);
  const auto focused = tree.handleAt(3);  // delay "超时"
  tree.setFocused(focused);
  ASSERT_EQ(view->currentIndex().row(), 3);
  EXPECT_TRUE(highlighted(3));

  QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
  QSignalSpy layouts(&model(), &QAbstractItemModel::layoutChanged);
  for (auto direction : {ui::SortDirection::Descending, ui::SortDirection::Ascending}) {
    tree.setSort(LineTree::kDelayColumn, direction);
    tree.sort();
    expectShowsTheTree();
    const int at = model().rowOf(focused);
    ASSERT_NE(at, 3);
    for (int r = 0; r < model().rowCount(); ++r) EXPECT_EQ(highlighted(r), r == at) << r;
  }
  EXPECT_EQ(layouts.count(), 2);
  EXPECT_EQ(resets.count(), 0);

  // The focus moves: both rows change colour.
  QSignalSpy repaints(&model(), &QAbstractItemModel::dataChanged);
  const int from = model().rowOf(focused);
  tree.setFocused(tree.handleAt(0));
  std::vector<int> rows;
  for (const auto& args : repaints) {
    const auto top = args[0].value<QModelIndex>(), bottom = args[1].value<QModelIndex>();
    EXPECT_EQ(top.row(), bottom.row());
    rows.push_back(top.row());
  }
  EXPECT_EQ(rows, (std::vector<int>{from, 0}));
  EXPECT_EQ(view->currentIndex().row(), 0);

  // A refill releases the focused row: no current row, nothing highlighted.
  fill(lines(5), true);
  EXPECT_FALSE(view->currentIndex().isValid());
  expectShowsTheTree();
  for (int r = 0; r < model().rowCount(); ++r) EXPECT_FALSE(highlighted(r));
}

TEST_F(LineTreeViewTest, AnUpdateRepaintsItsRowOnlyAndABatchOfThemEveryRow) {
  fill(lines(20), true);
  tree.sort();
  const auto h = tree.handleAt(11);
  QSignalSpy repaints(&model(), &QAbstractItemModel::dataChanged);
  tree.update(h, [](ui::ps& r) { r.delay = "240"; });
  ASSERT_EQ(repaints.count(), 1);
  EXPECT_EQ(repaints[0][0].value<QModelIndex>(), model().index(11, 0));
  EXPECT_EQ(repaints[0][1].value<QModelIndex>(), model().index(11, LineTree::kColumns - 1));
  EXPECT_EQ(model().index(11, 1).data().toString(), QStringLiteral("240"));

  // A released row's late result repaints nothing.
  const auto gone = tree.handleAt(0);
  fill(lines(4), false);
  repaints.clear();
  EXPECT_FALSE(tree.update(gone, [](ui::ps& r) { r.delay = "1"; }));
  EXPECT_EQ(repaints.count(), 0);

  {
    LineTree::Batch batch(tree);
    tree.update(tree.handleAt(1), [](ui::ps& r) { r.delay = "5"; });
    tree.update(tree.handleAt(3), [](ui::ps& r) { r.delay = "6"; });
  }
  ASSERT_EQ(repaints.count(), 1);
  EXPECT_EQ(repaints[0][0].value<QModelIndex>(), model().index(0, 0));
  EXPECT_EQ(repaints[0][1].value<QModelIndex>(), model().index(3, LineTree::kColumns - 1));
}

TEST_F(LineTreeViewTest, BatchesOfMixedChangesEndInTheTreesOrder) {
  const struct {
    const char* what;
    bool sortFirst;
  } cases[] = {{"rows added, then sorted", false}, {"sorted, then rows added", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill(lines(12), true);
    {
      LineTree::Batch batch(tree);
      if (c.sortFirst) tree.sort();
      for (const auto& r : lines(5, "new")) tree.addRow(r);
      if (!c.sortFirst) tree.sort();
      tree.update(tree.handleAt(2), [](ui::ps& r) { r.name = "renamed"; });
      tree.setFocused(tree.handleAt(tree.rowCount() - 1));
    }
    expectShowsTheTree();
    EXPECT_TRUE(highlighted(static_cast<int>(tree.rowCount()) - 1));
  }

  // Only rows added in a batch: one insertion of all of them.
  QSignalSpy inserts(&model(), &QAbstractItemModel::rowsInserted);
  const int before = model().rowCount();
  {
    LineTree::Batch batch(tree);
    for (const auto& r : lines(8, "more")) tree.addRow(r);
  }
  ASSERT_EQ(inserts.count(), 1);
  EXPECT_EQ(inserts[0][1].toInt(), before);
  EXPECT_EQ(inserts[0][2].toInt(), before + 7);
  expectShowsTheTree();
}

TEST_F(LineTreeViewTest, TitlesChangedInTheTreeReachTheHeader) {
  QSignalSpy titles(&model(), &QAbstractItemModel::headerDataChanged);
  tree.setColumnTitles({"Line", "Delay(ms)", "在线率", "Mode 2"});
  EXPECT_EQ(titles.count(), 3);  // the unchanged title is left alone
  EXPECT_EQ(model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Line"));
  EXPECT_EQ(model().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Mode 2"));
}

}  // namespace
}  // namespace zavik::gui::testing
