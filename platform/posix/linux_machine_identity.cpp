#include "platform/posix/linux_machine_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string_view>

namespace zavik::platform::posix {
namespace {

// os-release is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

// The value of an os-release assignment: double quotes allow the shell's
// backslash escapes of $ " \ `, single quotes take everything literally,
// an unquoted value ends at the first blank.
std::string unquote(std::string_view v) {
  std::string out;
  if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
    const char quote = v.front();
    for (std::size_t i = 1; i < v.size(); ++i) {
      const char c = v[i];
      if (c == quote) break;
      const bool escape = quote == '"' && c == '\\' && i + 1 < v.size() &&
                          std::string_view("$\"\\`").find(v[i + 1]) != std::string_view::npos;
      if (escape)
        out += v[++i];
      else
        out += c;
    }
    return out;
  }
  const std::size_t end = v.find_first_of(" \t\r");
  return std::string(v.substr(0, end));
}

// The whole of a small regular file; empty when it is missing, not a regular
// file (a FIFO would block the reader) or too large.
std::string readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxOsReleaseBytes) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kMaxOsReleaseBytes) {
        text.clear();
        break;
      }
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string prettyNameOf(const std::string& osRelease) {
  std::string_view rest(osRelease);
  std::string found;
  while (!rest.empty()) {
    const std::size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view key = "PRETTY_NAME=";
    // The last assignment wins, as when the shell sources the file.
    if (line.substr(0, key.size()) == key) found = unquote(line.substr(key.size()));
  }
  return found;
}

bool is64BitMachine(const std::string& machine) {
  return machine.find("64") != std::string::npos || machine == "s390x" || machine == "alpha";
}

std::string LinuxMachineIdentity::userSid() { return "S-1-22-1-" + std::to_string(::getuid()); }

std::string LinuxMachineIdentity::computerName() {
  struct utsname u {};
  if (::uname(&u) != 0) return {};
  return u.nodename;
}

std::string LinuxMachineIdentity::productName() {
  for (const std::string& path : osReleasePaths_) {
    const std::string text = readSmallFile(path);
    if (text.empty()) continue;
    return prettyNameOf(text);
  }
  return {};
}

bool LinuxMachineIdentity::is64BitSystem() {
  struct utsname u {};
  return ::uname(&u) == 0 && is64BitMachine(u.machine);
}

}  // namespace zavik::platform::posix
