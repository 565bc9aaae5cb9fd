// Parse and lookup speed of IniDocument on a large catalogue-like document.
// With inih present (ZAVIK_HAVE_INIH), its parse-only speed on the same text
// is printed alongside: inih builds nothing, so it is the floor to beat. With
// inih's INIReader (ZAVIK_HAVE_INIREADER), a parser that stores every entry
// as IniDocument does, is compared too.
//
// Besides the warm parses (the same process parsing again and again), the
// first parse of a fresh process is timed: the bench runs itself again
// (`ini_bench --first-parse PARSER FILE`) for each parser in turn, several
// rounds, and prints the medians: what a client pays once at start.
#include "util/ini_document.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef ZAVIK_HAVE_INIH
#include <ini.h>
#endif
#ifdef ZAVIK_HAVE_INIREADER
#include <INIReader.h>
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

// The parsers a fresh process can time; the ones not built in are left out.
std::vector<std::string> parserNames() {
  std::vector<std::string> names{"ours"};
#ifdef ZAVIK_HAVE_INIH
  names.push_back("inih");
#endif
#ifdef ZAVIK_HAVE_INIREADER
  names.push_back("INIReader");
#endif
  return names;
}

// One parse of the file's bytes by the named parser, in this (fresh)
// process: its milliseconds printed alone on standard output.
int firstParse(const std::string& parser, const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  if (text.empty()) return 1;
  std::size_t entries = 0;
  const auto t0 = Clock::now();
  if (parser == "ours") {
    const zavik::util::IniDocument doc = zavik::util::IniDocument::parse(text);
    entries = entryCount(doc);
#ifdef ZAVIK_HAVE_INIH
  } else if (parser == "inih") {
    ini_parse_string(text.c_str(), countEntry, &entries);
#endif
#ifdef ZAVIK_HAVE_INIREADER
  } else if (parser == "INIReader") {
    const INIReader reader(text.data(), text.size());
    entries = reader.HasValue("Area 0 华东电信", "Line-0-0") ? 1 : 0;
#endif
  } else {
    return 1;
  }
  std::printf("%.3f\n", secondsSince(t0) * 1000.0);
  return entries > 0 ? 0 : 1;
}

// Runs this program again for one first parse: its milliseconds, or a
// negative value when the run failed.
double freshProcessParse(const std::string& parser, const std::string& file) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl("/proc/self/exe", "ini_bench", "--first-parse", parser.c_str(), file.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string answer;
  char buf[64];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) return -1;
  return std::strtod(answer.c_str(), nullptr);
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--first-parse") == 0) return firstParse(argv[2], argv[3]);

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
  std::vector<double> readerSeconds;  // INIReader: parse, store and release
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
#ifdef ZAVIK_HAVE_INIREADER
    const auto t2 = Clock::now();
    {
      const INIReader reader(text.data(), text.size());
      if (reader.ParseError() < 0) return 1;
    }
    readerSeconds.push_back(secondsSince(t2));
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
  if (!readerSeconds.empty()) {
    const Rate reader = rate(mb, readerSeconds);
    std::printf("INIReader: %.1f MB/s best, %.1f MB/s median (stores every entry, then releases them)\n", reader.best,
                reader.median);
    std::printf("ratio:    %.2f (time: ours with release / INIReader, medians)\n", reader.median / oursFree.median);
  } else {
    std::printf("INIReader: not built in (libinih-dev's INIReader not found)\n");
  }

  // The first parse of a fresh process, parsers alternating round by round.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ini_bench." + std::to_string(::getpid()) + ".ini");
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  constexpr int kFreshRounds = 5;
  const std::vector<std::string> parsers = parserNames();
  std::vector<std::vector<double>> fresh(parsers.size());
  bool freshFailed = false;
  for (int round = 0; round < kFreshRounds; ++round)
    for (std::size_t p = 0; p < parsers.size(); ++p) {
      const double ms = freshProcessParse(parsers[p], file.string());
      if (ms < 0) freshFailed = true;
      else fresh[p].push_back(ms);
    }
  std::filesystem::remove(file);
  std::printf("first parse in a fresh process (median of %d):", kFreshRounds);
  for (std::size_t p = 0; p < parsers.size(); ++p) std::printf(" %s %.1f ms", parsers[p].c_str(), medianOf(fresh[p]));
  std::printf("\n");
  for (std::size_t p = 1; p < parsers.size(); ++p)
    std::printf("ratio:    %.2f (time: ours / %s, first parse in a fresh process, medians)\n",
                medianOf(fresh[0]) / medianOf(fresh[p]), parsers[p].c_str());
  if (freshFailed) std::printf("a fresh process's parse failed\n");
  std::printf("lookup:   %.0f lookups/s (%.0f lookups, %zu hits)\n", lookups / lookupSeconds, lookups, found);
  return found == static_cast<std::size_t>(lookups) && !freshFailed ? 0 : 1;
}
