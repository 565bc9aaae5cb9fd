#include "platform/posix/icmp_echo_socket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/icmp_packet.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kSubsystem = "icmp echo";
// ICMP_FILTER of <linux/icmp.h> (level SOL_RAW); that header clashes with
// the libc network headers, so the value lives here.
constexpr int kIcmpFilterOption = 1;
struct IcmpFilter {
  std::uint32_t data;  // a set bit drops that ICMP type
};
// Receive buffer: a raw socket also carries the host's other ICMP traffic.
constexpr int kReceiveBufferBytes = 1 << 20;
// Replies read per receive call (more than the batch latency test keeps in
// flight), and how much of each: headers, the quoted request of an error and
// the tag are all within the first bytes.
constexpr unsigned kBatch = 64;
constexpr std::size_t kReadBytes = 512;
// A datagram socket with IP_RECVERR also leaves each ICMP error it gets
// pending for the next call on it: a send that fails with what such an error
// converts to may only have taken the error of another request, and sent
// nothing. It is sent again while a route lookup for its own target
// succeeds, up to this many times (each retry needs a new error to fail).
constexpr int kSendAttempts = 64;

// A raw socket gets a copy of every ICMP packet of the host: this filter
// lets only the replies to the engine's identifier, and the errors quoting a
// request of it, into its queue, so that other traffic neither wakes nor
// crowds it. Classic BPF over the IPv4 header.
bool keepOnlyOwnAnswers(int fd, std::uint16_t identifier) {
  sock_filter code[] = {
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                    // 0: X = IP header length
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                     // 1: A = ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kEchoReply, 0, 2),  // 2: reply? 3 : 5
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                     // 3: A = identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 9, 10),    // 4: ours? 14 : 15
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kDestUnreachable, 1, 0),  // 5: error? 7 : 6
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, icmp::kTimeExceeded, 0, 8),     // 6: error? 7 : 15
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),                     // 7: A = quoted IP header length
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),                 // 8
      BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),                    // 9
      BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),                    // 10
      BPF_STMT(BPF_MISC | BPF_TAX, 0),                           // 11: X = quoted ICMP - 8
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 12),                    // 12: A = quoted identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),     // 13: ours? 14 : 15
      BPF_STMT(BPF_RET | BPF_K, 0xffff),                         // 14: keep
      BPF_STMT(BPF_RET | BPF_K, 0),                              // 15: drop
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

std::uint64_t randomSeed() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}

std::string errnoText(std::string_view what, int err) { return std::string(what) + ": " + std::strerror(err); }

int elapsedMs(Clock::time_point since, Clock::time_point until) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - since).count());
}

bool sendFailureMeansNoRoute(int err) {
  return err == ENETUNREACH || err == EHOSTUNREACH || err == ENETDOWN || err == EHOSTDOWN;
}

// What the kernel makes of an ICMP error it leaves pending on a socket.
bool couldBePendingIcmpError(int err) {
  return sendFailureMeansNoRoute(err) || err == ECONNREFUSED || err == EACCES || err == EPROTO ||
         err == EMSGSIZE || err == ENOPROTOOPT || err == EOPNOTSUPP || err == ENONET;
}


// A request in flight, from its send to its outcome.
struct Pending {
  std::uint32_t target = 0;  // network byte order
  std::uint64_t tag = 0;     // its leading payload bytes, least significant first
  std::size_t tagBytes = 0;
  std::uint64_t serial = 0;  // tells it from an earlier request of its sequence number
  Clock::time_point sentAt;
  Clock::time_point deadline;
  int timeoutMs = 0;
  std::string address;
  EchoDone done;

  bool carriesTag(std::span<const std::uint8_t> payload) const {
    if (payload.size() < tagBytes) return false;
    for (std::size_t i = 0; i < tagBytes; ++i)
      if (payload[i] != static_cast<std::uint8_t>(tag >> (8 * i))) return false;
    return true;
  }
};

// A deadline to look at; stale once its request has an outcome.
struct Due {
  Clock::time_point deadline;
  std::uint16_t sequence;
  std::uint64_t serial;
  bool operator>(const Due& other) const { return deadline > other.deadline; }
};

// An outcome waiting for its delivery.
struct Finished {
  EchoDone done;
  EchoResult result;
};

// Calls every completion, then lets go of them (and of what they hold).
void deliver(std::vector<Finished>& finished) {
  for (Finished& f : finished) {
    try {
      f.done(f.result);
    } catch (...) {
      // A completion that throws loses only its own outcome.
    }
  }
  finished.clear();
}

timespec relativeWait(Clock::time_point now, Clock::time_point until) {
  const auto ns = std::max<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count(), 0);
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

class SocketIcmpEcho::Engine {
 public:
  // The socket and its event loop, or null with the reason.
  static std::shared_ptr<Engine> open(Mode mode, Log* log, std::string& error);
  Engine(UniqueFd socket, UniqueFd routeProbe, UniqueFd wake, bool raw, std::uint16_t identifier, Log* log);
  // Stops the loop; requests still in flight end at once as NoService.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Sends one request to an address already resolved; done gets its outcome.
  void start(in_addr target, const EchoRequest& request, std::string address, EchoDone done);
  bool broken() const { return broken_.load(); }

 private:
  int send(const std::vector<std::uint8_t>& packet, in_addr target, int ttl);
  int routeError(in_addr target);
  void loop();
  bool receiveQueued();
  void drainErrorQueue();
  void expire(Clock::time_point now);
  void match(const icmp::Answer& answer, Clock::time_point at);
  void finish(std::unordered_map<std::uint16_t, Pending>::iterator it, EchoStatus status, std::string error,
              Clock::time_point at);
  void failAll(const std::string& why);
  void rebuildDeadlines();
  void wakeLoop();
  void report(const std::string& text) {
    if (log_) log_->error(kSubsystem, text);
  }

  const UniqueFd socket_;
  // A datagram socket that never sends, so no error is ever pending on it:
  // connecting it looks up the route a send takes (none with a raw socket,
  // whose sends get no pending errors).
  const UniqueFd routeProbe_;
  std::mutex probeMutex_;  // one lookup at a time on it
  const UniqueFd wake_;  // eventfd: an earlier deadline, or the end
  const bool raw_;
  const std::uint16_t identifier_;
  Log* const log_;
  std::atomic<bool> broken_{false};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // guards everything below up to the loop's own state
  std::unordered_map<std::uint16_t, Pending> inFlight_;  // by sequence number
  std::priority_queue<Due, std::vector<Due>, std::greater<>> deadlines_;
  std::vector<Finished> finished_;  // outcomes not yet delivered
  std::uint16_t nextSequence_;
  std::uint64_t nextSerial_ = 0;
  std::mt19937_64 tags_;
  // When the loop wakes by itself if nothing arrives: a request due earlier
  // must wake it. The smallest time point while the loop is awake, as it
  // looks at the deadlines before it sleeps again.
  Clock::time_point plannedWake_ = Clock::time_point::min();
  // The loop thread's own.
  std::vector<std::uint8_t> buffers_;
  std::vector<Finished> delivering_;
  std::thread thread_;
};

std::shared_ptr<SocketIcmpEcho::Engine> SocketIcmpEcho::Engine::open(Mode mode, Log* log, std::string& error) {
  // Unprivileged datagram socket first, raw socket where that is refused.
  bool raw = mode == Mode::Raw;
  UniqueFd fd;
  if (!raw) {
    fd = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.get() < 0 && mode == Mode::Auto) raw = true;
  }
  if (raw) fd = UniqueFd(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (fd.get() < 0) {
    error = errnoText("cannot open an ICMP socket", errno);
    return nullptr;
  }
  std::uint16_t identifier;
  UniqueFd routeProbe;
  if (raw) {
    // Only replies and the errors that quote a request are of interest.
    const IcmpFilter filter{~((1u << icmp::kEchoReply) | (1u << icmp::kDestUnreachable) |
                              (1u << icmp::kTimeExceeded))};
    setsockopt(fd.get(), SOL_RAW, kIcmpFilterOption, &filter, sizeof filter);
    identifier = static_cast<std::uint16_t>(randomSeed());
    if (!keepOnlyOwnAnswers(fd.get(), identifier) && log)
      log->warning(kSubsystem, errnoText("cannot filter the raw ICMP socket", errno));
  } else {
    // The kernel hands a datagram socket the replies to its port, which it
    // writes as identifier into every request: take a port now to know it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      error = errnoText("cannot bind the ICMP socket", errno);
      return nullptr;
    }
    identifier = ntohs(local.sin_port);
    // ICMP errors for its requests come through the error queue.
    const int on = 1;
    setsockopt(fd.get(), SOL_IP, IP_RECVERR, &on, sizeof on);
    routeProbe = UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!routeProbe.valid()) {
      error = errnoText("cannot open an ICMP socket", errno);
      return nullptr;
    }
  }
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
  UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) {
    error = errnoText("cannot make the event loop's wake-up", errno);
    return nullptr;
  }
  try {
    return std::make_shared<Engine>(std::move(fd), std::move(routeProbe), std::move(wake), raw, identifier, log);
  } catch (const std::system_error& e) {
    error = std::string("cannot start the ICMP event loop: ") + e.what();
    return nullptr;
  }
}

SocketIcmpEcho::Engine::Engine(UniqueFd socket, UniqueFd routeProbe, UniqueFd wake, bool raw,
                               std::uint16_t identifier, Log* log)
    : socket_(std::move(socket)),
      routeProbe_(std::move(routeProbe)),
      wake_(std::move(wake)),
      raw_(raw),
      identifier_(identifier),
      log_(log),
      nextSequence_(static_cast<std::uint16_t>(randomSeed())),
      tags_(randomSeed()),
      buffers_(kBatch * kReadBytes) {
  inFlight_.reserve(256);
  thread_ = std::thread([this] { loop(); });
}

SocketIcmpEcho::Engine::~Engine() {
  stopping_ = true;
  wakeLoop();
  thread_.join();
  failAll("the ICMP engine stopped");
}

void SocketIcmpEcho::Engine::wakeLoop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_.get(), &one, sizeof one);
}

void SocketIcmpEcho::Engine::start(in_addr target, const EchoRequest& request, std::string address, EchoDone done) {
  const int timeoutMs = std::max(request.timeoutMs, 0);
  const auto payloadBytes = static_cast<std::size_t>(request.payloadBytes);
  std::uint16_t sequence = 0;
  std::uint64_t serial = 0, tag = 0;
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    if (broken_ || inFlight_.size() > 0xffff) {
      lock.unlock();
      EchoResult result;
      result.address = std::move(address);
      result.error = broken() ? "the ICMP receiver stopped" : "too many echo requests in flight";
      done(result);
      return;
    }
    while (inFlight_.contains(nextSequence_)) ++nextSequence_;
    sequence = nextSequence_++;
    serial = ++nextSerial_;
    tag = tags_();
    Pending& p = inFlight_[sequence];
    p.target = target.s_addr;
    p.tag = tag;
    p.tagBytes = std::min(icmp::kTagBytes, payloadBytes);
    p.serial = serial;
    p.sentAt = Clock::now();
    p.deadline = p.sentAt + std::chrono::milliseconds(timeoutMs);
    p.timeoutMs = timeoutMs;
    p.address = std::move(address);
    p.done = std::move(done);
    deadlines_.push({p.deadline, sequence, serial});
    wake = p.deadline < plannedWake_;
    // Answered requests leave their deadlines behind until they come due:
    // now and then the heap is made again from the requests in flight.
    if (deadlines_.size() > 4 * inFlight_.size() + 64) rebuildDeadlines();
  }
  // A sleeping loop learns of a deadline before the one it sleeps until.
  if (wake) wakeLoop();

  const int err = send(icmp::echoRequest(identifier_, sequence, tag, payloadBytes), target,
                       std::clamp(request.ttl, 1, 255));
  if (err == 0) return;
  std::vector<Finished> failed;
  {
    std::lock_guard lock(mutex_);
    const auto it = inFlight_.find(sequence);
    if (it == inFlight_.end() || it->second.serial != serial) return;  // the loop ended it meanwhile
    if (sendFailureMeansNoRoute(err)) {
      finish(it, EchoStatus::Unreachable, errnoText("no route", err), Clock::now());
    } else {
      report(errnoText("cannot send the echo request", err) + " (to " + it->second.address + ")");
      finish(it, EchoStatus::NoService, errnoText("cannot send the echo request", err), Clock::now());
    }
    failed.push_back(std::move(finished_.back()));
    finished_.pop_back();
  }
  deliver(failed);
}

// 0, or the errno of the last attempt.
int SocketIcmpEcho::Engine::send(const std::vector<std::uint8_t>& packet, in_addr target, int ttl) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  iovec iov{const_cast<std::uint8_t*>(packet.data()), packet.size()};
  // The time to live goes with this packet only, not with the socket.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_IP;
  c->cmsg_type = IP_TTL;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &ttl, sizeof ttl);
  int err = 0;
  for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
    if (routeProbe_.valid()) {
      // An error pending now belongs to an earlier request (the loop reads
      // it from the error queue as well): taken here, not by the send.
      int pending = 0;
      socklen_t length = sizeof pending;
      getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &pending, &length);
    }
    ssize_t sent;
    do {
      sent = sendmsg(socket_.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) return 0;
    err = errno;
    // Only another request's error, taken by this call, is worth a retry.
    if (!routeProbe_.valid() || !couldBePendingIcmpError(err)) return err;
    const int own = routeError(target);
    if (own != 0) return own;
  }
  // The route is there yet every attempt failed: never reported as no route.
  return sendFailureMeansNoRoute(err) ? EAGAIN : err;
}

// 0 when the kernel has a route to target, else why not.
int SocketIcmpEcho::Engine::routeError(in_addr target) {
  std::lock_guard lock(probeMutex_);
  // Undone first, so that the lookup picks its source address afresh.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  connect(routeProbe_.get(), &unspecified, sizeof unspecified);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = target;
  int err = 0;
  while (connect(routeProbe_.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    err = errno;
    if (err != EINTR) break;
    err = 0;
  }
  return err;
}

// Under mutex_: ends a request in flight with its outcome, queued for
// delivery.
void SocketIcmpEcho::Engine::finish(std::unordered_map<std::uint16_t, Pending>::iterator it, EchoStatus status,
                                    std::string error, Clock::time_point at) {
  Pending& p = it->second;
  Finished& f = finished_.emplace_back();
  f.done = std::move(p.done);
  f.result.status = status;
  f.result.address = std::move(p.address);
  f.result.error = std::move(error);
  // A reply reports its round trip; no reply reports at least the wait.
  const int elapsed = std::max(elapsedMs(p.sentAt, at), 0);
  f.result.roundTripMs = status == EchoStatus::Reply ? elapsed : std::max(elapsed, p.timeoutMs);
  inFlight_.erase(it);
}

// Under mutex_: the request an answer is for, if it still waits for one.
// An answer after its request's deadline is left to the time-out.
void SocketIcmpEcho::Engine::match(const icmp::Answer& answer, Clock::time_point at) {
  if (answer.identifier != identifier_) return;
  const auto it = inFlight_.find(answer.sequence);
  if (it == inFlight_.end()) return;  // late, duplicated or someone else's
  const Pending& p = it->second;
  if (answer.peer != p.target || at > p.deadline) return;
  if (answer.kind == icmp::AnswerKind::Reply) {
    if (p.carriesTag(answer.payload)) finish(it, EchoStatus::Reply, {}, at);
  } else {
    finish(it, EchoStatus::Unreachable, icmp::describeError(answer), at);
  }
}

// Under mutex_: the requests whose deadline has come.
void SocketIcmpEcho::Engine::expire(Clock::time_point now) {
  while (!deadlines_.empty() && deadlines_.top().deadline <= now) {
    const Due due = deadlines_.top();
    deadlines_.pop();
    const auto it = inFlight_.find(due.sequence);
    if (it != inFlight_.end() && it->second.serial == due.serial)
      finish(it, EchoStatus::TimedOut, "no reply within the wait", now);
  }
}

// Under mutex_: the deadlines of the requests in flight only.
void SocketIcmpEcho::Engine::rebuildDeadlines() {
  std::vector<Due> due;
  due.reserve(inFlight_.size());
  for (const auto& [sequence, p] : inFlight_) due.push_back({p.deadline, sequence, p.serial});
  deadlines_ = decltype(deadlines_)(std::greater<>(), std::move(due));
}

// Every request in flight ends as NoService; later requests open a new
// engine.
void SocketIcmpEcho::Engine::failAll(const std::string& why) {
  std::vector<Finished> failed;
  {
    std::lock_guard lock(mutex_);
    broken_ = true;
    const auto now = Clock::now();
    while (!inFlight_.empty()) finish(inFlight_.begin(), EchoStatus::NoService, why, now);
    failed.swap(finished_);
    deadlines_ = {};
  }
  deliver(failed);
}

// The event loop: reads what arrived in batches, ends what is due, then
// delivers the outcomes together, outside the lock. Completions may send
// further requests; those are read in the next round without sleeping in
// between. It sleeps only when a round ended nothing.
void SocketIcmpEcho::Engine::loop() {
  for (;;) {
    if (!receiveQueued()) return;
    {
      std::lock_guard lock(mutex_);
      expire(Clock::now());
      delivering_.swap(finished_);
    }
    if (!delivering_.empty()) {
      deliver(delivering_);
      if (stopping_) return;
      continue;
    }
    if (stopping_) return;
    timespec wait{};
    bool forever;
    {
      std::lock_guard lock(mutex_);
      // Requests sent after this point that fall due earlier wake the loop.
      plannedWake_ = deadlines_.empty() ? Clock::time_point::max() : deadlines_.top().deadline;
      forever = deadlines_.empty();
      if (!forever) wait = relativeWait(Clock::now(), plannedWake_);
    }
    pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    const int ready = ppoll(fds, 2, forever ? nullptr : &wait, nullptr);
    {
      std::lock_guard lock(mutex_);
      plannedWake_ = Clock::time_point::min();
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      failAll(errnoText("waiting for ICMP failed", errno));
      return;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t n = read(wake_.get(), &count, sizeof count);
    }
    if (fds[0].revents & POLLNVAL) {
      failAll("the ICMP socket was closed");
      return;
    }
    if (fds[0].revents & POLLERR) {
      // An ICMP error is pending on the socket: clear it so that poll calms
      // down; a datagram socket also queued it for reading.
      int pending = 0;
      socklen_t length = sizeof pending;
      getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &pending, &length);
      if (!raw_) drainErrorQueue();
    }
  }
}

// Loop thread: reads what is queued, in batches, and matches it; false when
// the socket failed.
bool SocketIcmpEcho::Engine::receiveQueued() {
  mmsghdr messages[kBatch];
  iovec iovs[kBatch];
  sockaddr_in from[kBatch];
  for (;;) {
    for (unsigned i = 0; i < kBatch; ++i) {
      iovs[i] = {buffers_.data() + i * kReadBytes, kReadBytes};
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &iovs[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_name = &from[i];
      messages[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    const int got = recvmmsg(socket_.get(), messages, kBatch, MSG_DONTWAIT, nullptr);
    if (got < 0) {
      const int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return true;
      if (err == EBADF || err == ENOTSOCK || err == EFAULT || err == EINVAL || err == ENOMEM) {
        failAll(errnoText("receiving ICMP failed", err));
        return false;
      }
      // An ICMP error reported through the socket's error slot.
      if (!raw_) drainErrorQueue();
      continue;
    }
    const auto at = Clock::now();
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < got; ++i) {
        // Truncated reads are fine: everything matched on is at the start.
        const std::span<const std::uint8_t> bytes(buffers_.data() + static_cast<std::size_t>(i) * kReadBytes,
                                                  std::min<std::size_t>(messages[i].msg_len, kReadBytes));
        const auto answer = raw_ ? icmp::parseRaw(bytes) : icmp::parseDatagramReply(bytes, from[i].sin_addr.s_addr);
        if (answer) match(*answer, at);
      }
    }
    if (got < static_cast<int>(kBatch)) return true;
  }
}

// Loop thread: the ICMP errors a datagram socket received for its requests.
void SocketIcmpEcho::Engine::drainErrorQueue() {
  for (;;) {
    std::uint8_t data[kReadBytes];
    alignas(cmsghdr) char control[512];
    sockaddr_in destination{};
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &destination;
    msg.msg_namelen = sizeof destination;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket_.get(), &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const auto at = Clock::now();
    const std::span<const std::uint8_t> quoted(data, std::min<std::size_t>(static_cast<std::size_t>(got), sizeof data));
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err ee{};
      std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
      if (ee.ee_origin != SO_EE_ORIGIN_ICMP) continue;
      const auto answer = icmp::parseQueuedError(ee.ee_type, ee.ee_code, quoted, destination.sin_addr.s_addr);
      if (!answer) continue;
      std::lock_guard lock(mutex_);
      match(*answer, at);
    }
  }
}

SocketIcmpEcho::SocketIcmpEcho(Mode mode, Log* log) : mode_(mode), log_(log) {
  std::string error;
  engine(error);
}

SocketIcmpEcho::~SocketIcmpEcho() {
  std::shared_ptr<Engine> last;
  {
    std::lock_guard lock(openMutex_);
    closing_ = true;
    last = std::move(engine_);
  }
  last.reset();  // outside the lock: completions may call startEcho meanwhile
}

// The engine in service, opening one where there is none or it failed.
std::shared_ptr<SocketIcmpEcho::Engine> SocketIcmpEcho::engine(std::string& error) {
  std::lock_guard lock(openMutex_);
  if (closing_) {
    error = "the ICMP engine stopped";
    return nullptr;
  }
  if (engine_ && !engine_->broken()) return engine_;
  engine_ = Engine::open(mode_, log_, error);
  if (!engine_ && error != lastOpenError_) {
    if (log_) log_->error(kSubsystem, error);
    lastOpenError_ = error;
  } else if (engine_) {
    lastOpenError_.clear();
  }
  return engine_;
}

void SocketIcmpEcho::startEcho(const EchoRequest& request, EchoDone done) {
  EchoResult result;
  if (request.payloadBytes < 0 || request.payloadBytes > kMaxEchoPayload) {
    result.error = "payload size out of range";
    done(result);
    return;
  }
  const auto target = resolveIpv4(request.host, result.error);
  if (!target) {
    result.status = EchoStatus::Unresolved;
    done(result);
    return;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &*target, text, sizeof text);
  result.address = text;
  const std::shared_ptr<Engine> current = engine(result.error);
  if (!current) {
    done(result);
    return;
  }
  current->start(*target, request, std::move(result.address), std::move(done));
}

// The caller waits for the outcome that the event loop hands over.
EchoResult SocketIcmpEcho::echo(const EchoRequest& request) {
  struct Outcome {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    EchoResult result;
  };
  const auto outcome = std::make_shared<Outcome>();
  startEcho(request, [outcome](const EchoResult& r) {
    std::lock_guard lock(outcome->mutex);
    outcome->result = r;
    outcome->done = true;
    outcome->arrived.notify_one();
  });
  std::unique_lock lock(outcome->mutex);
  outcome->arrived.wait(lock, [&] { return outcome->done; });
  return std::move(outcome->result);
}

}  // namespace zavik::platform::posix
