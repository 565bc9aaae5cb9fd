// Parse and lookup speed of IniDocument on a large catalogue-like document.
#include "util/ini_document.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Areas of catalogue lines "name=address,rate,flag,mode", with a comment and
// a blank line now and then, until the text reaches the wanted size.
std::string makeCatalogue(std::size_t targetBytes, std::vector<std::pair<std::string, std::string>>& probes) {
  std::string text;
  text.reserve(targetBytes + 4096);
  for (int area = 0; text.size() < targetBytes; ++area) {
    const std::string areaName = "Area " + std::to_string(area) + " 华东电信";
    text += "[" + areaName + "]\r\n; lines of area " + std::to_string(area) + "\r\n";
    for (int line = 0; line < 200 && text.size() < targetBytes; ++line) {
      const std::string lineName = "Line-" + std::to_string(area) + "-" + std::to_string(line);
      text += lineName + " = TVRJekxqRTJPQzR4TGpFPQ==" + std::to_string(line % 10) + ",98%,1,1\r\n";
      if (line % 50 == 0) {
        text += "\r\n";
        probes.emplace_back(upper(areaName), lineName);
      }
    }
  }
  return text;
}

}  // namespace

int main() {
  constexpr std::size_t kBytes = 10u << 20;
  constexpr int kParses = 5;
  constexpr int kLookupRounds = 200;

  std::vector<std::pair<std::string, std::string>> probes;
  const std::string text = makeCatalogue(kBytes, probes);
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

  zavik::util::IniDocument doc;
  const auto t0 = Clock::now();
  for (int i = 0; i < kParses; ++i) doc = zavik::util::IniDocument::parse(text);
  const double parseSeconds = secondsSince(t0);

  std::size_t found = 0;
  const auto t1 = Clock::now();
  for (int r = 0; r < kLookupRounds; ++r) {
    for (const auto& [area, line] : probes) {
      // Area names probed in upper case: lookups ignore case.
      found += !doc.value(area, line).empty();
      found += doc.value(area, "missing-line", "x") == "x";
    }
  }
  const double lookupSeconds = secondsSince(t1);
  const double lookups = 2.0 * static_cast<double>(probes.size()) * kLookupRounds;

  std::printf("document: %.1f MB, %zu areas, %zu probe lines\n", mb, doc.sectionNames().size(), probes.size());
  std::printf("parse:    %.1f MB/s (%d parses in %.3f s)\n", mb * kParses / parseSeconds, kParses, parseSeconds);
  std::printf("lookup:   %.0f lookups/s (%.0f lookups, %zu hits)\n", lookups / lookupSeconds, lookups, found);
  return found == static_cast<std::size_t>(lookups) ? 0 : 1;
}
