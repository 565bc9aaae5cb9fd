// Parse and lookup speed of IniDocument on a large catalogue-like document.
// With inih present (ZAVIK_HAVE_INIH), its parse-only speed on the same text
// is printed alongside: inih builds nothing, so it is the floor to beat.
#include "util/ini_document.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#ifdef ZAVIK_HAVE_INIH
#include <ini.h>
#endif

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

std::size_t entryCount(const zavik::util::IniDocument& doc) {
  std::size_t n = 0;
  for (const auto& name : doc.sectionNames()) n += doc.keys(name).size();
  return n;
}

// Best and median of the measured seconds, as MB/s.
struct Rate {
  double best;
  double median;
};

Rate rate(double mb, std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return {mb / seconds.front(), mb / seconds[seconds.size() / 2]};
}

#ifdef ZAVIK_HAVE_INIH
int countEntry(void* user, const char*, const char*, const char*) {
  ++*static_cast<std::size_t*>(user);
  return 1;
}
#endif

}  // namespace

int main() {
  constexpr std::size_t kBytes = 10u << 20;
  constexpr int kParses = 7;
  constexpr int kLookupRounds = 200;

  std::vector<std::pair<std::string, std::string>> probes;
  const std::string text = makeCatalogue(kBytes, probes);
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

  // Rounds alternate between the parsers so both see the same machine load.
  std::vector<double> ourSeconds;
  std::vector<double> ourFreeSeconds;  // parse plus release of the document
  std::vector<double> inihSeconds;
  std::size_t inihEntries = 0;
  for (int i = 0; i < kParses; ++i) {
    const auto t0 = Clock::now();
    zavik::util::IniDocument fresh = zavik::util::IniDocument::parse(text);
    ourSeconds.push_back(secondsSince(t0));
    const auto tFree = Clock::now();
    fresh = zavik::util::IniDocument();
    ourFreeSeconds.push_back(ourSeconds.back() + secondsSince(tFree));
#ifdef ZAVIK_HAVE_INIH
    inihEntries = 0;
    const auto t1 = Clock::now();
    ini_parse_string(text.c_str(), countEntry, &inihEntries);
    inihSeconds.push_back(secondsSince(t1));
#endif
  }

  // The same catalogue with bare CR line ends must read as fast: the line
  // splitter may not rescan the text for the line end it does not find.
  std::string crText;
  crText.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\n') crText += text[i];
  std::vector<double> crSeconds;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    const zavik::util::IniDocument crDoc = zavik::util::IniDocument::parse(crText);
    crSeconds.push_back(secondsSince(t0));
    if (entryCount(crDoc) == 0) return 1;
  }

  const zavik::util::IniDocument doc = zavik::util::IniDocument::parse(text);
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

  std::printf("document: %.1f MB, %zu areas, %zu entries, %zu probe lines\n", mb, doc.sectionNames().size(),
              entryCount(doc), probes.size());
  const Rate ours = rate(mb, ourSeconds);
  const Rate oursFree = rate(mb, ourFreeSeconds);
  std::printf("parse:    %.1f MB/s best, %.1f MB/s median of %d parses\n", ours.best, ours.median, kParses);
  std::printf("  +free:  %.1f MB/s best, %.1f MB/s median (parse, then release the document)\n", oursFree.best,
              oursFree.median);
  const Rate cr = rate(static_cast<double>(crText.size()) / (1024.0 * 1024.0), crSeconds);
  std::printf("  CR:     %.1f MB/s best, %.1f MB/s median (bare CR line ends)\n", cr.best, cr.median);
  if (!inihSeconds.empty()) {
    const Rate inih = rate(mb, inihSeconds);
    std::printf("inih:     %.1f MB/s best, %.1f MB/s median (ini_parse_string, parse only, %zu entries)\n",
                inih.best, inih.median, inihEntries);
    std::printf("ratio:    %.2f (ours with release / inih, medians)\n", oursFree.median / inih.median);
  } else {
    std::printf("inih:     not built in (libinih-dev not found)\n");
  }
  std::printf("lookup:   %.0f lookups/s (%.0f lookups, %zu hits)\n", lookups / lookupSeconds, lookups, found);
  return found == static_cast<std::size_t>(lookups) ? 0 : 1;
}
