#include "platform/posix/resolv_conf_dns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The server of a nameserver line; empty for any other line.
std::string_view serverOfLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  constexpr std::string_view keyword = "nameserver";
  if (line.substr(i, keyword.size()) != keyword) return {};
  i += keyword.size();
  if (i >= line.size() || !isBlank(line[i])) return {};
  while (i < line.size() && isBlank(line[i])) ++i;
  std::size_t end = i;
  while (end < line.size() && !isBlank(line[end]) && line[end] != '\n' && line[end] != '\r' && line[end] != '#' &&
         line[end] != ';')
    ++end;
  return line.substr(i, end - i);
}

// Calls fn with every line, its end of line included.
template <class Fn>
void forEachLine(std::string_view text, Fn fn) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    fn(text.substr(0, length));
    text.remove_prefix(length);
  }
}

// An interface name or index after "%" (at most IFNAMSIZ - 1 characters,
// none the file or the list would take apart).
bool isScope(std::string_view scope) {
  if (scope.empty() || scope.size() > 15) return false;
  return std::all_of(scope.begin(), scope.end(), [](char c) {
    return c > ' ' && c < 0x7F && std::string_view(",#;/:%").find(c) == std::string_view::npos;
  });
}

// An IPv4 or IPv6 address; an IPv6 one may name its interface
// ("fe80::1%wlp2s0", as NetworkManager writes link-local servers).
bool isAddress(const std::string& text) {
  unsigned char buf[sizeof(in6_addr)];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1) return true;
  const std::size_t percent = text.find('%');
  if (percent != std::string::npos && !isScope(std::string_view(text).substr(percent + 1))) return false;
  return inet_pton(AF_INET6, text.substr(0, percent).c_str(), buf) == 1;
}

// The servers of a list, or nothing when a piece is not an address.
std::optional<std::vector<std::string>> parseServers(std::string_view list) {
  std::vector<std::string> servers;
  std::string piece;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (c == ',' || isBlank(c)) {
      if (!piece.empty() && !isAddress(piece)) return std::nullopt;
      if (!piece.empty()) servers.push_back(std::exchange(piece, {}));
    } else {
      piece += c;
    }
  }
  return servers;
}

std::string joined(const std::vector<std::string>& servers) {
  std::string out;
  for (const auto& s : servers) out += (out.empty() ? "" : ",") + s;
  return out;
}

std::optional<std::string> readFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
  }
}


// A file that is a mount point cannot be replaced: rewrite it where it is.
bool rewriteInPlace(const std::string& path, std::string_view bytes) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  return fd.valid() && writeAll(fd.get(), bytes) && fsync(fd.get()) == 0 && fd.close();
}

// Replaces the file (through a symbolic link: its target) with bytes,
// atomically, keeping its mode and owner.
bool replaceFile(const std::string& path, std::string_view bytes) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  const std::string target = resolved;
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return false;
  const std::size_t slash = target.rfind('/');
  const std::string folder = target.substr(0, slash == 0 ? 1 : slash);
  std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".zavik-XXXXXX";
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  // An owner we may not set (not root) leaves the file ours; the mode stays.
  if (fchown(fd.get(), st.st_uid, st.st_gid) != 0 && geteuid() == 0) {
    unlink(temp.c_str());
    return false;
  }
  if (fchmod(fd.get(), st.st_mode & 07777) != 0 || !writeAll(fd.get(), bytes) || fsync(fd.get()) != 0 ||
      !fd.close()) {
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const bool busy = errno == EBUSY;
    unlink(temp.c_str());
    return busy && rewriteInPlace(target, bytes);
  }
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
  return true;
}

}  // namespace

std::string nameServersOf(std::string_view text) {
  std::vector<std::string> servers;
  forEachLine(text, [&](std::string_view line) {
    if (const auto server = serverOfLine(line); !server.empty()) servers.emplace_back(server);
  });
  return joined(servers);
}

std::string withNameServers(std::string_view text, const std::vector<std::string>& servers) {
  std::string newLines;
  for (const auto& s : servers) newLines += "nameserver " + s + "\n";
  std::string out;
  bool placed = false;
  forEachLine(text, [&](std::string_view line) {
    if (serverOfLine(line).empty()) {
      out += line;
    } else if (!placed) {
      out += newLines;
      placed = true;
    }
  });
  if (!placed) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += newLines;
  }
  return out;
}

ResolvConfDns::ResolvConfDns(std::string path) : path_(std::move(path)) {}

std::optional<AdapterDnsServers> ResolvConfDns::read(const std::string&) {
  const auto text = readFile(path_);
  if (!text) return std::nullopt;
  return AdapterDnsServers{nameServersOf(*text), ""};
}

bool ResolvConfDns::writeNameServer(const std::string&, const std::string& servers) {
  const auto list = parseServers(servers);
  if (!list) return false;
  const auto current = readFile(path_);
  if (!current) return false;
  const std::string& before = original_ ? *original_ : *current;
  if (list->empty() || joined(*list) == nameServersOf(before)) return restoreOriginal();
  const std::string text = withNameServers(*current, *list);
  if (!replaceFile(path_, text)) return false;
  if (!original_) original_ = *current;
  written_ = text;
  return true;
}

bool ResolvConfDns::restoreOriginal() {
  if (!original_) return true;
  const auto current = readFile(path_);
  // Rewritten by someone else since: that file is the machine's own now.
  if (current && *current != written_) {
    original_.reset();
    return true;
  }
  if (!replaceFile(path_, *original_)) return false;
  original_.reset();
  written_.clear();
  return true;
}

}  // namespace zavik::platform::posix
