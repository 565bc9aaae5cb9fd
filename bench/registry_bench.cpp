// Load and write speed of the file-backed registry on large stores: many
// keys, many values under one key, and stores close to the 64 MiB size cap.
// The stores are generated in a fresh folder under the temp directory and
// removed afterwards. "registry_bench --small" runs only the 160 000-entry
// stores (the large ones take long on a slow loader).
#include "platform/posix/file_registry.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zavik::platform::Hive;
using zavik::platform::RegValue;
using zavik::platform::posix::FileRegistry;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string number(std::size_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%07zu", n);
  return buf;
}

std::string hex8(std::size_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08zx", n & 0xFFFFFFFFu);
  return buf;
}

// One key per entry below a shared parent, each with one small value when
// withValue, until `count` keys or `maxBytes` of text.
std::string manyKeys(std::size_t count, std::size_t maxBytes, bool withValue) {
  std::string text = "Zavik Registry 1\n";
  for (std::size_t i = 0; i < count && text.size() < maxBytes; ++i) {
    text += "\n[HKCU\\Software\\zaviknodraclient\\Profiles\\Profile-" + number(i) + "]\n";
    if (withValue) text += "\"lastline\"=sz:\"Area " + number(i % 977) + " 华东电信 Line-" + number(i) + "\"\n";
  }
  return text;
}

// Many values under one key: names that differ only at the end, as a
// numbered series does.
std::string manyValues(std::size_t count, std::size_t maxBytes) {
  std::string text = "Zavik Registry 1\n\n[HKCU\\Software\\zaviknodraclient\\History]\n";
  for (std::size_t i = 0; i < count && text.size() < maxBytes; ++i) {
    if (i % 3 == 0)
      text += "\"entry" + number(i) + "\"=dword:" + hex8(i) + "\n";
    else
      text += "\"Entry" + number(i) + "\"=sz:\"line %22" + number(i) + "%22 at 10.0." + std::to_string(i % 250) + ".1\"\n";
  }
  return text;
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

struct Case {
  const char* name;
  std::function<std::string()> make;
  bool large;
};

}  // namespace

int main(int argc, char** argv) {
  const bool smallOnly = argc > 1 && std::strcmp(argv[1], "--small") == 0;
  constexpr std::size_t kCap = FileRegistry::kMaxFileSize - (1u << 20);  // just under the cap
  constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

  const std::vector<Case> cases = {
      {"160000 keys, no values", [] { return manyKeys(160000, kUnlimited, false); }, false},
      {"160000 values, one key", [] { return manyValues(160000, kUnlimited); }, false},
      {"keys with a value, ~63 MiB", [&] { return manyKeys(kUnlimited, kCap, true); }, true},
      {"values under one key, ~63 MiB", [&] { return manyValues(kUnlimited, kCap); }, true},
  };

  std::string folder = (fs::temp_directory_path() / "zavik-registry-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("%-32s %9s %9s %9s %11s %9s\n", "store", "MiB", "load s", "MB/s", "1 write s", "reload s");
  for (const Case& c : cases) {
    if (c.large && smallOnly) continue;
    const fs::path file = fs::path(folder) / "registry";
    const std::string text = c.make();
    writeFile(file, text);
    const double mib = static_cast<double>(text.size()) / (1024.0 * 1024.0);

    auto t0 = Clock::now();
    FileRegistry reg(file);
    const double load = secondsSince(t0);
    if (reg.skippedLines() != 0 || !reg.writable()) std::printf("  (unexpected: %zu skipped lines)\n", reg.skippedLines());

    // One change on the big store: what a setting saved at run time costs.
    t0 = Clock::now();
    const bool wrote = reg.writeValue(Hive::CurrentUser, "Software\\zaviknodraclient", "savepassword", RegValue{1u});
    const double write = secondsSince(t0);

    // A second instance sees that change: what another running client pays.
    t0 = Clock::now();
    FileRegistry other(file);
    const bool seen = other.readValue(Hive::CurrentUser, "Software\\zaviknodraclient", "savepassword").has_value();
    const double reload = secondsSince(t0);

    std::printf("%-32s %9.1f %9.3f %9.1f %11.3f %9.3f%s\n", c.name, mib, load, mib * 1.048576 / load, write, reload,
                wrote && seen ? "" : "  (write failed)");
    fs::remove(file);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
