/*
 * Formats each entry as one whole line before taking the lock, then writes it to descriptor 2
 * under the mutex, looping over short writes.
 */
#include "helper/stderr_log.h"

#include <unistd.h>

#include <string>

namespace zavik::helper {

void StderrLog::write(platform::LogLevel level, std::string_view subsystem, std::string_view text) {
  std::string line(platform::logLevelName(level));
  line += " [";
  line += subsystem;
  line += "] ";
  for (char c : text) line += c == '\n' || c == '\r' ? ' ' : c;
  line += '\n';
  std::lock_guard lock(mutex_);
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(2, rest.data(), rest.size());
    // An error or a zero-byte write drops the rest of the line.
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace zavik::helper
