// Fill and re-sort speed of the line list with its Qt view attached and shown
// (offscreen unless a platform is set). An area's fill clears the tree and
// adds every line; the batch latency test re-sorts every row every 2000 ms.
// Each figure includes the event loop run that lets the view lay out and
// paint what changed, so work the view defers is counted too.
#include <QApplication>
#include <QMenu>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "gui/qt/binder.h"
#include "gui/qt/line_tree_view.h"
#include "ui/line_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using zavik::ui::LineTree;
using zavik::ui::SortDirection;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Records shaped like a tested catalogue: mostly measured delays, some
// failures and untested lines, names and rates with many repeats.
std::vector<zavik::catalogue::ps> makeRecords(int rows, std::mt19937& rng) {
  std::uniform_int_distribution<int> delay(0, 800), kind(0, 9), rate(0, 100);
  std::vector<zavik::catalogue::ps> out;
  out.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    zavik::catalogue::ps r;
    r.name = "华东电信-" + std::to_string(rng() % 5000);
    const int k = kind(rng);
    r.delay = k == 0 ? "NA" : k == 1 ? "禁ping" : std::to_string(delay(rng));
    r.onlinerate = std::to_string(rate(rng)) + "%";
    r.l2tpstatus = k % 2 ? "支持" : "不支持";
    out.push_back(std::move(r));
  }
  return out;
}

// Lets the view finish: delayed layout, scroll bars, paint.
void settle() { QApplication::processEvents(); }

double timedFill(LineTree& tree, const std::vector<zavik::catalogue::ps>& records) {
  const auto t0 = Clock::now();
  tree.clear();
  for (const auto& r : records) tree.addRow(r);
  settle();
  return msSince(t0);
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
  std::printf("line list with its view shown: fill (clear + add rows), refill, delay re-sort\n");
  std::printf("  %8s %12s %12s %12s %12s\n", "rows", "fill ms", "refill ms", "sort ms", "re-sort ms");
  for (int rows : {1000, 10000, 20000}) {
    const auto records = makeRecords(rows, rng);
    LineTree tree;
    zavik::gui::WidgetRegistry registry;
    zavik::gui::Binder binder(registry);
    zavik::gui::LineTreeView view(tree, binder, nullptr);
    view.resize(420, 600);
    view.show();
    settle();
    const double fill = timedFill(tree, records);
    const double refill = timedFill(tree, records);
    // A row in the middle has the focus, as after a click.
    tree.setFocused(tree.handleAt(tree.rowCount() / 2));
    settle();
    const double sort = timedSort(tree, SortDirection::Ascending);
    const double resort = timedSort(tree, SortDirection::Descending);
    std::printf("  %8d %12.1f %12.1f %12.1f %12.1f\n", rows, fill, refill, sort, resort);
  }
  return 0;
}
