// Re-sort speed of the line tree: the batch latency test re-sorts every row
// every 2000 ms and after every pass, so a large catalogue must sort quickly.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "ui/line_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Rows as the batch test leaves them: mostly measured delays, some failures
// and untested lines, names and rates with many repeats.
void fill(zavik::ui::LineTree& tree, int rows, std::mt19937& rng) {
  std::uniform_int_distribution<int> delay(0, 800), kind(0, 9), rate(0, 100);
  for (int i = 0; i < rows; ++i) {
    zavik::ui::ps r;
    r.name = "华东电信-" + std::to_string(rng() % 5000);
    const int k = kind(rng);
    r.delay = k == 0 ? "NA" : k == 1 ? "禁ping" : std::to_string(delay(rng));
    r.onlinerate = std::to_string(rate(rng)) + "%";
    r.l2tpstatus = k % 2 ? "支持" : "不支持";
    tree.addRow(std::move(r));
  }
}

}  // namespace

int main() {
  using zavik::ui::LineTree;
  using zavik::ui::SortDirection;
  constexpr int kRows = 10000;
  constexpr int kRepeats = 20;
  std::mt19937 rng(42);
  LineTree tree;
  fill(tree, kRows, rng);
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
