// Fill and re-sort speed of the line list with its Qt view attached and shown
// (offscreen unless a platform is set). An area's fill clears the tree and
// adds every line in one batch; rows added one by one, each redrawn, must
// stay linear too. The batch latency test re-sorts every row every 2000 ms.
// Each figure includes the event loop run that lets the view lay out and
// paint what changed, so work the view defers is counted too; it is the
// median of a few rounds, the machine being shared.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/line_records.h"
#include "gui/qt/binder.h"
#include "gui/qt/line_tree_view.h"
#include "ui/line_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using zavik::ui::LineTree;
using zavik::ui::SortDirection;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Lets the view finish: delayed layout, scroll bars, paint.
void settle() { QApplication::processEvents(); }

double timedFill(LineTree& tree, const std::vector<zavik::ui::ps>& records, bool batched) {
  const auto t0 = Clock::now();
  {
    std::optional<LineTree::Batch> batch;
    if (batched) batch.emplace(tree);
    tree.clear();
    for (const auto& r : records) tree.addRow(r);
  }
  settle();
  return msSince(t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double timedSort(LineTree& tree, SortDirection direction) {
  tree.setSort(LineTree::kDelayColumn, direction);
  const auto t0 = Clock::now();
  tree.sort();
  settle();
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::mt19937 rng(7);
  constexpr int kRounds = 5;
  std::printf("line list with its view shown, median of %d rounds (ms)\n", kRounds);
  std::printf("  %8s %14s %14s %10s %10s\n", "rows", "fill 1 by 1", "fill batched", "sort", "re-sort");
  for (int rows : {1000, 10000, 20000}) {
    const auto records = zavik::bench::makeLineRecords(rows, rng);
    LineTree tree;
    zavik::gui::WidgetRegistry registry;
    zavik::gui::Binder binder(registry);
    zavik::gui::LineTreeView view(tree, binder, nullptr);
    view.resize(420, 600);
    view.show();
    settle();
    std::vector<double> single, batched, sort, resort;
    for (int round = 0; round < kRounds; ++round) {
      single.push_back(timedFill(tree, records, false));
      batched.push_back(timedFill(tree, records, true));
      // A row in the middle has the focus, as after a click.
      tree.setFocused(tree.handleAt(tree.rowCount() / 2));
      settle();
      sort.push_back(timedSort(tree, SortDirection::Ascending));
      resort.push_back(timedSort(tree, SortDirection::Descending));
    }
    std::printf("  %8d %14.1f %14.1f %10.1f %10.1f\n", rows, median(single), median(batched), median(sort),
                median(resort));
  }
  return 0;
}
