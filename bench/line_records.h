#pragma once
// Line records as the batch latency test leaves them, for the line-list
// benches: mostly measured delays, some failures and untested lines, names
// and rates with many repeats.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "ui/line_record.h"

namespace zavik::bench {

inline std::vector<ui::ps> makeLineRecords(int rows, std::mt19937& rng) {
  std::uniform_int_distribution<int> delay(0, 800), kind(0, 9), rate(0, 100);
  std::vector<ui::ps> out;
  out.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    ui::ps r;
    r.name = "华东电信-" + std::to_string(rng() % 5000);
    const int k = kind(rng);
    r.delay = k == 0 ? "NA" : k == 1 ? "禁ping" : std::to_string(delay(rng));
    r.onlinerate = std::to_string(rate(rng)) + "%";
    r.l2tpstatus = k % 2 ? "支持" : "不支持";
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace zavik::bench
