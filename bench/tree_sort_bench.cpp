// Re-sort speed of the line tree: the batch latency test re-sorts every row
// every 2000 ms and after every pass, so a large catalogue must sort quickly.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "bench/line_records.h"
#include "ui/line_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }


}  // namespace

int main() {
  using zavik::ui::LineTree;
  using zavik::ui::SortDirection;
  constexpr int kRows = 10000;
  constexpr int kRepeats = 20;
  std::mt19937 rng(42);
  LineTree tree;
  for (auto& r : zavik::bench::makeLineRecords(kRows, rng)) tree.addRow(std::move(r));
  std::printf("line tree re-sort, %d rows, mean of %d sorts\n", kRows, kRepeats);
  const struct {
    const char* what;
    int column;
    SortDirection dir;
  } runs[] = {{"delay ascending", LineTree::kDelayColumn, SortDirection::Ascending},
              {"delay descending", LineTree::kDelayColumn, SortDirection::Descending},
              {"name ascending", LineTree::kNameColumn, SortDirection::Ascending},
              {"online rate descending", LineTree::kOnlineRateColumn, SortDirection::Descending}};
  for (const auto& run : runs) {
    tree.setSort(run.column, run.dir);
    double total = 0;
    for (int i = 0; i < kRepeats; ++i) {
      // Alternate the direction so every sort has real work to do.
      tree.setSort(run.column, i % 2 ? (run.dir == SortDirection::Ascending ? SortDirection::Descending
                                                                             : SortDirection::Ascending)
                                     : run.dir);
      const auto t0 = Clock::now();
      tree.sort();
      total += msSince(t0);
    }
    std::printf("  %-24s %8.3f ms\n", run.what, total / kRepeats);
  }
  return 0;
}
