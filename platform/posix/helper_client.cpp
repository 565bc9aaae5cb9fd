/*
 * Keeps one non-blocking Unix stream connection to the helper, opened by the first call and opened
 * again after it ends, with one reader thread per connection. A call takes callMutex_, registers a
 * pending slot under mutex_, sends its framed request outside the lock, then waits on arrived_
 * until the reader stores the reply, the connection ends or the deadline passes. The reader hands
 * events to the event handler under handlerMutex_, files replies into pending slots, and records a
 * connection-wide refusal or an unreadable message as the problem. problem_ and reported_ make a
 * failure log once until a reply arrives again.
 */
#include "platform/posix/helper_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zavik::platform::posix {

namespace {

constexpr std::string_view kLog = "helper";

using Clock = std::chrono::steady_clock;

// Clamped at 0 so a passed deadline never becomes a negative poll time-out, which poll would take
// as waiting forever.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Partial sends trim the view and loop. EINTR retries at once. A full buffer (EAGAIN) waits for
// POLLOUT for the time left. Any other error returns false. MSG_NOSIGNAL turns a closed peer into
// an EPIPE error instead of a SIGPIPE.
bool sendAllBy(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const int left = msLeft(deadline);
    if (left == 0) return false;
    // poll's result is not checked: the next send shows whether room opened, and msLeft ends the
    // loop once the deadline passes.
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, left);
  }
  return true;
}

std::string HelperClient::defaultSocketPath() {
  const char* path = std::getenv("ZAVIK_HELPER_SOCKET");
  // An empty variable counts as unset.
  return path && *path ? path : protocol::kDefaultSocketPath;
}

std::string HelperClient::notRunningText(const std::string& socketPath) {
  return "zavik-helper, the service that changes the network for the client, is not running (nothing listens on " +
         socketPath + "): start it with `systemctl start zavik-helper.socket`";
}

HelperClient::HelperClient(Config config) : config_(std::move(config)) {}

// shutdown wakes the reader's poll, and its recv then returns 0. The thread is moved out under the
// lock but joined outside it, because readLoop's exit path takes mutex_ and would wait on this
// thread forever.
HelperClient::~HelperClient() {
  std::thread reader;
  {
    std::lock_guard lock(mutex_);
    if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
    reader = std::move(reader_);
  }
  if (reader.joinable()) reader.join();
}

void HelperClient::setEventHandler(std::function<void(const protocol::Event&)> handler) {
  std::lock_guard lock(handlerMutex_);
  onEvent_ = std::move(handler);
}

void HelperClient::setLostHandler(std::function<void()> handler) {
  std::lock_guard lock(handlerMutex_);
  onLost_ = std::move(handler);
}

std::string HelperClient::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

// The caller holds mutex_. The latest reason is always kept, but only the first one since the last
// reply is logged.
void HelperClient::failLocked(const std::string& why) {
  problem_ = why;
  if (reported_) return;
  reported_ = true;
  if (config_.log) config_.log->error(kLog, why);
}

bool HelperClient::connectLocked() {
  if (connected_) return true;
  // The reader of the connection that ended has left its loop by now.
  if (reader_.joinable()) reader_.join();
  // The old descriptor is closed only after its reader has been joined, so that reader never polls
  // a number the new socket reuses.
  fd_.reset();
  sockaddr_un address{};
  const std::string& path = config_.socketPath;
  // The name must leave room for the terminating NUL, which the zero-initialised address supplies.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return false;
  // With the default 2000 ms, a busy helper is retried every 10 ms, about 200 times.
  const auto deadline = Clock::now() + std::chrono::milliseconds(config_.connectTimeoutMs);
  int rc;
  // A full backlog (EAGAIN) is a busy helper: tried again until the time-out.
  while ((rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 &&
         (errno == EAGAIN || errno == EINTR) && msLeft(deadline) > 0)
    ::usleep(10000);
  if (rc != 0) {
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED)
      failLocked(notRunningText(path));
    else if (error == EACCES || error == EPERM)
      failLocked("this user may not reach zavik-helper at " + path +
                      ": only root and members of the group zavik may (add the user to it and log in again)");
    else
      failLocked("zavik-helper at " + path + " cannot be reached: " + std::strerror(error));
    return false;
  }
  fd_ = std::move(fd);
  connected_ = true;
  // A caller waiting on the previous connection sees the generation change and stops waiting.
  ++generation_;
  // The reader gets the number by value, so it never reads fd_ without the lock.
  const int readFd = fd_.get();
  reader_ = std::thread([this, readFd] { readLoop(readFd); });
  return true;
}

// Blocks in poll with no time-out. It leaves on a poll error, end of stream, a recv error, an
// unreadable message or broken framing.
void HelperClient::readLoop(int fd) {
  protocol::FrameReader frames;
  char buf[65536];
  bool refused = false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    frames.append(std::string_view(buf, static_cast<std::size_t>(n)));
    bool broken = false;
    while (auto payload = frames.next()) {
      const auto kind = protocol::kindOf(*payload);
      if (kind == protocol::Kind::Event) {
        const auto event = protocol::decodeEvent(*payload);
        // The handler runs under handlerMutex_, so a setter waits for a running handler to finish.
        // Events are handled in arrival order, before any later reply is filed.
        std::lock_guard lock(handlerMutex_);
        if (event && onEvent_) onEvent_(*event);
        continue;
      }
      std::string why;
      // A payload of any other kind, or of no known kind, counts as unreadable.
      auto reply = kind == protocol::Kind::Reply ? protocol::decodeReply(*payload, &why) : std::nullopt;
      std::unique_lock lock(mutex_);
      if (!reply) {
        failLocked("zavik-helper sent a message this client cannot read (" + why + ")");
        broken = true;
        break;
      }
      // Id 0 is never given to a call, so it marks a refusal of the whole connection.
      if (reply->id == 0 && reply->status == protocol::Status::Refused) {
        // The connection itself is refused (who the user is, or another client).
        refused = true;
        failLocked("zavik-helper refused this client: " + reply->reason);
        continue;
      }
      const auto slot = pending_.find(reply->id);
      if (slot != pending_.end()) slot->second.reply = std::move(*reply);  // a late reply to a call that gave up: dropped
      arrived_.notify_all();
    }
    if (broken || frames.broken()) break;
  }
  {
    std::unique_lock lock(mutex_);
    // A refusal, or the unreadable-message reason, is kept rather than replaced by the
    // lost-connection sentence.
    if (!refused && !problem_.starts_with("zavik-helper sent"))
      failLocked("the connection to zavik-helper was lost; the helper undid this client's changes");
    // The descriptor stays open until the next call replaces it: a call
    // sending on it meanwhile never writes to a reused number.
    connected_ = false;
    arrived_.notify_all();
  }
  std::lock_guard lock(handlerMutex_);
  if (onLost_ && !refused) onLost_();
}

std::optional<protocol::Reply> HelperClient::call(protocol::Request request, int timeoutMs) {
  // The deadline is taken before callMutex_, so time spent waiting behind another call counts
  // against this one.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::lock_guard one(callMutex_);
  std::unique_lock lock(mutex_);
  if (!connectLocked()) return std::nullopt;
  request.id = nextId_++;
  // nextId_ wraps from its maximum to 0, which is then skipped to 1.
  if (nextId_ == 0) nextId_ = 1;  // 0 is the connection's own
  const std::uint32_t id = request.id;
  const std::uint64_t generation = generation_;
  // The slot exists before the send, because the reader only fills existing slots; a fast reply
  // therefore cannot be lost.
  pending_[id] = {};
  const int fd = fd_.get();
  const std::string frame = protocol::frame(protocol::encode(request));
  // The lock is released during the send, which may block until the deadline, so the reader can go
  // on draining what the helper writes.
  lock.unlock();
  // Sent or not, the reader tells what became of the connection (a helper
  // that refused it has said why before it closed it).
  sendAllBy(fd, frame, deadline);
  lock.lock();
  arrived_.wait_until(lock, deadline, [&] { return pending_[id].reply || generation_ != generation || !connected_; });
  std::optional<protocol::Reply> reply = std::move(pending_[id].reply);
  pending_.erase(id);
  // A refusal reply also counts as an answer: it clears the problem and lets the next failure log
  // again.
  if (reply) {
    problem_.clear();
    reported_ = false;
    return reply;
  }
  // When the connection ended or was replaced, the reader has already recorded why, so only a
  // plain time-out is reported here.
  if (connected_ && generation_ == generation)
    failLocked("zavik-helper did not answer " + std::string(protocol::opName(request.op)) + " within " +
                   std::to_string(timeoutMs) + " ms");
  return std::nullopt;
}

}  // namespace zavik::platform::posix
