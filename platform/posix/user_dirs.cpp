/*
 * Finds the user's home and XDG base directories, and creates folder chains that only the owner
 * can open.
 */
#include "platform/posix/user_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zavik::platform::posix {

namespace fs = std::filesystem;

fs::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // getpwuid_r fails when the record does not fit this buffer, and the empty path follows.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

fs::path xdgDirectory(const char* variable, const char* fallback) {
  // A relative value is ignored, so XDG_CONFIG_HOME=cfg falls back to home / fallback.
  if (const char* xdg = std::getenv(variable); xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
  const fs::path home = homeDirectory();
  return home.empty() ? fs::path() : home / fallback;
}

bool ensurePrivateDirectory(const fs::path& dir) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // Each prefix is tried in turn (for /a/b: /, /a, /a/b); EEXIST counts as present, so existing
    // folders keep their mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // EEXIST also comes from a file of that name, hence the final check that dir is a directory.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zavik::platform::posix
