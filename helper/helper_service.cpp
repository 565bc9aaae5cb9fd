/*
 * Serves one client at a time over a Unix stream socket, from a single poll loop. accept() checks
 * the peer's kernel credentials against root or the allowed group and turns away a second client
 * while one is held. readClient() splits the byte stream into frames, decodes each request and
 * hands it to the ClientSession, then writes the reply. Dial-up state changes can come from other
 * threads: they are queued under eventsMutex_ and wake the loop through the eventfd, then are sent
 * to the client ahead of the next reply. A client that disconnects, sends an oversized frame or
 * stops reading is dropped, and its session undoes what it left. listenSocket takes the socket
 * systemd passed or makes one.
 */
#include "helper/helper_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "helper/root_folders.h"
#include "platform/posix/helper_client.h"

namespace zavik::helper {

namespace protocol = platform::posix::protocol;
using platform::posix::UniqueFd;

namespace {

constexpr std::string_view kLog = "helper";

// The group list starts with 64 slots. On ERANGE the kernel reports the size it needs in glen, so
// the call is repeated with that many slots plus one. If that retry or the first call fails
// otherwise, the list is empty and only the primary gid can grant access.
std::optional<Peer> peerOf(int fd, std::vector<gid_t>& groups) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  // The supplementary groups as the kernel had them at connect time.
  groups.assign(64, 0);
  socklen_t glen = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &glen) == 0) {
    groups.resize(glen / sizeof(gid_t));
  } else if (errno == ERANGE) {
    groups.assign(glen / sizeof(gid_t) + 1, 0);
    glen = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &glen) != 0) glen = 0;
    groups.resize(glen / sizeof(gid_t));
  } else {
    groups.clear();
  }
  return Peer{cred.uid, cred.gid, cred.pid};
}

// Stops trying once timeoutMs has passed from now; the result says whether everything was sent.
bool writeAll(int fd, std::string_view data, int timeoutMs) {
  return platform::posix::sendAllBy(fd, data, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

}  // namespace

// One connection; the frame reader keeps a partly received frame between reads.
struct HelperService::Client {
  UniqueFd fd;
  ClientSession session;
  protocol::FrameReader frames;
  Client(UniqueFd f, MachinePorts ports, Peer peer) : fd(std::move(f)), session(std::move(ports), peer) {}
};

HelperService::HelperService(MachinePorts ports, ServiceConfig config)
    : ports_(std::move(ports)), config_(std::move(config)), listen_(config_.listenFd),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HelperService::~HelperService() = default;

// Root always passes. Anyone else passes through the primary gid or any supplementary group; e.g.
// uid 1000, gid 1000, groups {27, 990} with allowedGroup 990 is let in.
bool HelperService::allowed(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, std::optional<gid_t> allowedGroup) {
  if (uid == 0) return true;
  if (!allowedGroup) return false;
  return gid == *allowedGroup || std::find(groups.begin(), groups.end(), *allowedGroup) != groups.end();
}

// The flag is set under the same mutex the loop reads it with. Each write adds one to the eventfd
// counter, so a blocked poll returns and the loop sees the flag at its top.
void HelperService::stop() {
  std::lock_guard lock(eventsMutex_);
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
}

// May run on a dial-up thread, so it only queues and wakes the loop; sending happens on the loop's
// thread in flushEvents.
void HelperService::dialStateChanged(int state) {
  std::lock_guard lock(eventsMutex_);
  events_.push_back(state);
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_.get(), &one, sizeof one);
}

void HelperService::run() {
  ports_.log.info(kLog, "listening; allowed: root" +
                            (config_.allowedGroup ? " and the group " + config_.groupName : std::string(" only")));
  for (;;) {
    {
      std::lock_guard lock(eventsMutex_);
      if (stopping_) break;
    }
    // The slots are wake, stop, client and listen, at most four. 99 marks a slot that is absent,
    // since it is never a valid index.
    pollfd fds[4];
    nfds_t n = 0;
    fds[n++] = {wake_.get(), POLLIN, 0};
    const nfds_t stopAt = config_.stopFd >= 0 ? n : 99;
    if (config_.stopFd >= 0) fds[n++] = {config_.stopFd, POLLIN, 0};
    const nfds_t clientAt = client_ ? n : 99;
    if (client_) fds[n++] = {client_->fd.get(), POLLIN, 0};
    const nfds_t listenAt = n;
    fds[n++] = {listen_.get(), POLLIN, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      ports_.log.error(kLog, std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    // One read clears the counter however many writes filled it. Events queued while no client is
    // held are discarded by flushEvents.
    if (fds[0].revents) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto r = ::read(wake_.get(), &count, sizeof count);
      flushEvents();
    }
    // Leaving here goes to the end of run(), where a connected client is dropped and undone.
    if (stopAt != 99 && fds[stopAt].revents) {
      ports_.log.info(kLog, "asked to stop");
      break;
    }
    // The client first: a client that went away is undone before the next
    // one is taken.
    if (clientAt != 99 && fds[clientAt].revents) readClient();
    // New connections are still accepted while a client is held, so that they can be refused with
    // a reason instead of waiting in the backlog.
    if (fds[listenAt].revents & POLLIN) accept();
  }
  if (client_) dropClient("is still connected as the helper stops");
}

void HelperService::accept() {
  UniqueFd fd(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!fd.valid()) return;
  std::vector<gid_t> groups;
  const auto peer = peerOf(fd.get(), groups);
  if (!peer) {
    ports_.log.error(kLog, "a connection without peer credentials: closed");
    return;
  }
  if (!allowed(peer->uid, peer->gid, groups, config_.allowedGroup)) {
    refuseAndClose(fd.get(), *peer,
                   "uid " + std::to_string(peer->uid) + " may not change the network: only root and members of the group " +
                       config_.groupName + " may use zavik-helper");
    return;
  }
  if (client_) {
    refuseAndClose(fd.get(), *peer,
                   "zavik-helper serves another client (" + client_->session.peer().describe() + ") at the moment");
    return;
  }
  ports_.log.info(kLog, "client " + peer->describe() + " connected");
  client_ = std::make_unique<Client>(std::move(fd), ports_, *peer);
}

// The reply answers a default request with code 5 and gets at most 200 ms to go out. The
// descriptor is closed by accept's UniqueFd when accept returns.
void HelperService::refuseAndClose(int fd, const Peer& peer, const std::string& why) {
  ports_.log.warning(kLog, "refused " + peer.describe() + ": " + why);
  protocol::Request hello;
  const protocol::Reply refused = protocol::refusal(hello, 5, why);
  writeAll(fd, protocol::frame(protocol::encode(refused)), 200);
}

// One recv of up to 64 KiB per wake. End of stream or a hard error drops the client; EAGAIN or
// EINTR just returns to the loop.
void HelperService::readClient() {
  char buf[65536];
  const ssize_t n = ::recv(client_->fd.get(), buf, sizeof buf, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
    dropClient("disconnected");
    return;
  }
  if (n < 0) return;
  client_->frames.append(std::string_view(buf, static_cast<std::size_t>(n)));
  // Re-checked on each pass because dropClient, called from inside the loop, resets client_.
  while (client_) {
    const auto payload = client_->frames.next();
    if (!payload) {
      if (client_->frames.broken()) {
        ports_.log.warning(kLog, client_->session.peer().describe() + ": a message larger than " +
                                     std::to_string(protocol::kMaxPayloadBytes) + " bytes: refused");
        dropClient("sent a message over the size limit");
      }
      return;
    }
    std::string why;
    const auto request = protocol::decodeRequest(*payload, &why);
    protocol::Reply reply;
    if (!request) {
      ports_.log.warning(kLog, client_->session.peer().describe() + ": a malformed request refused: " + why);
      protocol::Request unknown;
      // So that the refusal can still be matched, bytes 3 to 6 of the payload are read as a
      // big-endian request id; a shorter payload leaves the default id.
      if (payload->size() >= 7) unknown.id = static_cast<std::uint32_t>((static_cast<unsigned char>((*payload)[3]) << 24) |
                                                                        (static_cast<unsigned char>((*payload)[4]) << 16) |
                                                                        (static_cast<unsigned char>((*payload)[5]) << 8) |
                                                                        static_cast<unsigned char>((*payload)[6]));
      reply = protocol::refusal(unknown, 87, "a malformed request: " + why);
    } else {
      reply = client_->session.handle(*request);
      if (reply.status == protocol::Status::Refused)
        ports_.log.warning(kLog, client_->session.peer().describe() + ": " + std::string(protocol::opName(request->op)) +
                                     " refused: " + reply.reason);
    }
    // State changes made while the request ran reach the client before its reply.
    flushEvents();
    // client_ is checked again because flushEvents may already have dropped the client.
    if (client_ && !send(protocol::encode(reply))) dropClient("does not read its replies");
  }
}

bool HelperService::send(const std::string& payload) {
  return writeAll(client_->fd.get(), protocol::frame(payload), config_.sendTimeoutMs);
}

// The queue is swapped out under the lock and sent outside it, so dialStateChanged is never held
// up by a slow client.
void HelperService::flushEvents() {
  std::vector<int> events;
  {
    std::lock_guard lock(eventsMutex_);
    events.swap(events_);
  }
  if (!client_) return;
  for (int state : events) {
    protocol::Event e;
    e.state = state;
    if (!send(protocol::encode(e))) {
      dropClient("does not read its messages");
      return;
    }
  }
}

// client_ is moved out first, so it is already null during the undo. The connection is closed
// before undoAll, which may wait for links to hang up.
void HelperService::dropClient(const std::string& why) {
  std::unique_ptr<Client> client = std::move(client_);
  ports_.log.info(kLog, "client " + client->session.peer().describe() + " " + why);
  client->fd.reset();
  client->session.undoAll(why);
}

// sd_listen_fds(1) clears systemd's variables, so child processes do not inherit them. Exactly one
// passed socket is checked to be a listening Unix stream socket and is made non-blocking and
// close-on-exec.
int listenSocket(const std::string& path, std::string& why) {
  const int passed = sd_listen_fds(1);
  if (passed == 1) {
    const int fd = SD_LISTEN_FDS_START;
    if (sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) <= 0) {
      why = "the socket systemd passed is not a listening Unix stream socket";
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
  }
  if (passed > 1) {
    why = "systemd passed " + std::to_string(passed) + " sockets; the helper takes one";
    return -1;
  }
  sockaddr_un address{};
  // Shorter than sun_path, so the zeroed address keeps a terminating NUL after the copied path.
  if (path.empty() || path.size() >= sizeof address.sun_path || path.front() != '/') {
    why = "the socket path must be absolute and shorter than " + std::to_string(sizeof address.sun_path) + " bytes";
    return -1;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (std::string problem = ensureRootFolder(folder, 0755); !problem.empty()) {
    why = "the socket's folder: " + problem;
    return -1;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) {
    why = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  // A socket file left by an earlier run (not one still listening) goes.
  struct stat st {};
  // Only a socket file is removed; any other kind of file at the path makes bind fail.
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  // Mode 0666 lets any local user connect; who may use the helper is decided in accept() from the
  // peer's credentials. The backlog is 8.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0666) != 0 || ::listen(fd.get(), 8) != 0) {
    why = "cannot listen on " + path + ": " + std::strerror(errno);
    return -1;
  }
  // Ownership passes to the caller, so the UniqueFd does not close it.
  return fd.release();
}

}  // namespace zavik::helper
