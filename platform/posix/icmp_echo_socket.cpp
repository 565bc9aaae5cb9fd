#include "platform/posix/icmp_echo_socket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/icmp_packet.h"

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
// Replies read per receive call, and how much of each: headers, the quoted
// request of an error and the tag are all within the first bytes.
constexpr unsigned kBatch = 32;
constexpr std::size_t kReadBytes = 512;
constexpr std::chrono::seconds kIdleDrain{1};
// A send that fails may only have picked up an earlier ICMP error pending
// on the shared socket (the kernel reports it to the next call): retried.
constexpr int kSendAttempts = 3;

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

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// One request in flight: its caller sleeps on it, the receiver fills it in.
// The outcome fields are written by whoever claimed the request from the
// requests in flight (under the engine's mutex), before the state turns to
// answered; the caller reads them only after it sees that state.
struct Waiter {
  std::uint32_t target = 0;  // network byte order
  std::vector<std::uint8_t> tag;
  EchoStatus status = EchoStatus::TimedOut;
  std::string error;
  Clock::time_point answeredAt;
  // A futex of its own, so that exactly this caller wakes and no mutex is
  // handed back and forth on the way.
  static constexpr std::uint32_t kWaiting = 0, kAnswered = 1, kAsleep = 2;
  std::atomic<std::uint32_t> state{kWaiting};

  // Sleeps until answered or until the deadline (none: no limit); true if
  // answered.
  bool waitUntil(const Clock::time_point* deadline) {
    timespec at{};
    if (deadline) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
      at.tv_sec = static_cast<time_t>(ns / 1000000000);
      at.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    for (;;) {
      std::uint32_t seen = state.load(std::memory_order_acquire);
      if (seen == kAnswered) return true;
      if (deadline && Clock::now() >= *deadline) return false;
      // Announce the sleep, so that the receiver knows to wake it.
      if (seen == kWaiting && !state.compare_exchange_strong(seen, kAsleep, std::memory_order_acquire)) continue;
      // steady_clock is CLOCK_MONOTONIC, the clock FUTEX_WAIT_BITSET measures by.
      syscall(SYS_futex, &state, FUTEX_WAIT_BITSET_PRIVATE, kAsleep, deadline ? &at : nullptr, nullptr,
              FUTEX_BITSET_MATCH_ANY);
    }
  }

  // The caller may return, and this waiter vanish, as soon as the state says
  // answered: the wake-up after it only names the address. A futex wake that
  // finds someone else waiting there later is a spurious wake-up, which
  // every futex user rechecks for. A caller not asleep needs no wake-up.
  void answer() {
    if (state.exchange(kAnswered, std::memory_order_acq_rel) == kAsleep)
      syscall(SYS_futex, &state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
};

}  // namespace

class SocketIcmpEcho::Engine {
 public:
  // The socket and its receiver, or null with the reason.
  static std::shared_ptr<Engine> open(Mode mode, Log* log, std::string& error);
  Engine(Fd socket, Fd stop, bool raw, std::uint16_t identifier, Log* log);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Fills in the outcome of one request to an address already resolved.
  void echo(in_addr target, const EchoRequest& request, EchoResult& result);
  bool broken() const { return broken_.load(); }

 private:
  bool reserve(Waiter& waiter, std::size_t payloadBytes, std::uint16_t& sequence, std::uint64_t& tag);
  bool withdraw(std::uint16_t sequence);
  int send(const std::vector<std::uint8_t>& packet, in_addr target, int ttl);
  void receiveLoop();
  void collectQueued();
  bool receiveQueued();
  void enlistSleeper();
  void drainErrorQueue();
  void match(const icmp::Answer& answer, Clock::time_point at, std::vector<Waiter*>& woken);
  static void finish(const std::vector<Waiter*>& woken);
  void fail(const std::string& why);
  void report(const std::string& text) {
    if (log_) log_->error(kSubsystem, text);
  }

  const Fd socket_;
  const Fd stop_;  // eventfd: the destructor wakes the receiver with it
  const bool raw_;
  const std::uint16_t identifier_;
  Log* const log_;
  std::atomic<bool> broken_{false};
  std::mutex mutex_;  // guards the requests in flight, the counter and the tags
  std::unordered_map<std::uint16_t, Waiter*> inFlight_;  // by sequence number
  std::uint16_t nextSequence_;
  std::mt19937_64 tags_;
  // Who reads the queue holds reading_: the receiver, or a caller that
  // collects what is already there before it goes to sleep. Held only for
  // receive calls that do not block.
  std::mutex reading_;
  std::vector<std::uint8_t> buffers_;  // guarded by reading_
  std::vector<Waiter*> woken_;         // guarded by reading_
  // The receiver waits on the socket only while some caller sleeps.
  std::atomic<int> sleepers_{0};
  std::mutex parkMutex_;
  std::condition_variable park_;
  bool stopping_ = false;  // guarded by parkMutex_
  std::thread receiver_;
};

std::shared_ptr<SocketIcmpEcho::Engine> SocketIcmpEcho::Engine::open(Mode mode, Log* log, std::string& error) {
  // Unprivileged datagram socket first, raw socket where that is refused.
  bool raw = mode == Mode::Raw;
  Fd fd;
  if (!raw) {
    fd = Fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.get() < 0 && mode == Mode::Auto) raw = true;
  }
  if (raw) fd = Fd(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (fd.get() < 0) {
    error = errnoText("cannot open an ICMP socket", errno);
    return nullptr;
  }
  std::uint16_t identifier;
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
  }
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
  Fd stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stop.get() < 0) {
    error = errnoText("cannot make the receiver's wake-up", errno);
    return nullptr;
  }
  try {
    return std::make_shared<Engine>(std::move(fd), std::move(stop), raw, identifier, log);
  } catch (const std::system_error& e) {
    error = std::string("cannot start the ICMP receiver: ") + e.what();
    return nullptr;
  }
}

SocketIcmpEcho::Engine::Engine(Fd socket, Fd stop, bool raw, std::uint16_t identifier, Log* log)
    : socket_(std::move(socket)),
      stop_(std::move(stop)),
      raw_(raw),
      identifier_(identifier),
      log_(log),
      nextSequence_(static_cast<std::uint16_t>(randomSeed())),
      tags_(randomSeed()),
      buffers_(kBatch * kReadBytes) {
  receiver_ = std::thread([this] { receiveLoop(); });
}

SocketIcmpEcho::Engine::~Engine() {
  {
    std::lock_guard lock(parkMutex_);
    stopping_ = true;
  }
  park_.notify_all();
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(stop_.get(), &one, sizeof one);
  receiver_.join();
}

// Puts a request in flight under the next sequence number that no other
// request holds, with a fresh tag.
bool SocketIcmpEcho::Engine::reserve(Waiter& waiter, std::size_t payloadBytes, std::uint16_t& sequence,
                                     std::uint64_t& tag) {
  std::lock_guard lock(mutex_);
  if (broken_ || inFlight_.size() > 0xffff) return false;
  while (inFlight_.contains(nextSequence_)) ++nextSequence_;
  sequence = nextSequence_++;
  tag = tags_();
  waiter.tag = icmp::tagBytes(tag, payloadBytes);
  inFlight_.emplace(sequence, &waiter);
  return true;
}

// Takes a request back; false when the receiver has already claimed it.
bool SocketIcmpEcho::Engine::withdraw(std::uint16_t sequence) {
  std::lock_guard lock(mutex_);
  return inFlight_.erase(sequence) == 1;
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
    ssize_t sent;
    do {
      sent = sendmsg(socket_.get(), &msg, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0) return 0;
    err = errno;
  }
  return err;
}

void SocketIcmpEcho::Engine::echo(in_addr target, const EchoRequest& request, EchoResult& result) {
  const int timeoutMs = std::max(request.timeoutMs, 0);
  Waiter waiter;
  waiter.target = target.s_addr;
  const auto payloadBytes = static_cast<std::size_t>(request.payloadBytes);
  std::uint16_t sequence = 0;
  std::uint64_t tag = 0;
  if (!reserve(waiter, payloadBytes, sequence, tag)) {
    result.error = broken() ? "the ICMP receiver stopped" : "too many echo requests in flight";
    return;
  }
  const std::vector<std::uint8_t> packet = icmp::echoRequest(identifier_, sequence, tag, payloadBytes);

  const auto start = Clock::now();
  const int err = send(packet, target, std::clamp(request.ttl, 1, 255));
  if (err != 0) {
    withdraw(sequence);
    if (sendFailureMeansNoRoute(err)) {
      result.status = EchoStatus::Unreachable;
      result.roundTripMs = std::max(elapsedMs(start, Clock::now()), timeoutMs);
      result.error = errnoText("no route", err);
      return;
    }
    result.error = errnoText("cannot send the echo request", err);
    report(result.error + " (to " + result.address + ")");
    return;
  }

  // Loopback and fast hosts have answered by now: take the answer from the
  // queue here rather than sleep and be woken for it.
  collectQueued();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  bool answered = waiter.state.load(std::memory_order_acquire) == Waiter::kAnswered;
  if (!answered) {
    enlistSleeper();
    answered = waiter.waitUntil(&deadline);
    sleepers_.fetch_sub(1);
  }
  if (!answered) {
    if (withdraw(sequence)) {
      result.status = EchoStatus::TimedOut;
      result.roundTripMs = std::max(elapsedMs(start, Clock::now()), timeoutMs);
      result.error = "no reply within the wait";
      return;
    }
    // The receiver claimed it just now and is about to hand it over.
    waiter.waitUntil(nullptr);
  }
  result.status = waiter.status;
  result.error = waiter.error;
  if (waiter.status == EchoStatus::Reply)
    result.roundTripMs = std::max(elapsedMs(start, waiter.answeredAt), 0);
  else if (waiter.status == EchoStatus::Unreachable || waiter.status == EchoStatus::TimedOut)
    result.roundTripMs = std::max(elapsedMs(start, Clock::now()), timeoutMs);
}

// Under mutex_: the waiter the answer is for, claimed and filled in.
void SocketIcmpEcho::Engine::match(const icmp::Answer& answer, Clock::time_point at, std::vector<Waiter*>& woken) {
  if (answer.identifier != identifier_) return;
  const auto it = inFlight_.find(answer.sequence);
  if (it == inFlight_.end()) return;  // late, or someone else's
  Waiter& w = *it->second;
  if (answer.peer != w.target) return;
  if (answer.kind == icmp::AnswerKind::Reply) {
    if (answer.payload.size() < w.tag.size() || !std::equal(w.tag.begin(), w.tag.end(), answer.payload.begin()))
      return;
    w.status = EchoStatus::Reply;
  } else {
    w.status = EchoStatus::Unreachable;
    w.error = icmp::describeError(answer);
  }
  w.answeredAt = at;
  inFlight_.erase(it);
  woken.push_back(&w);
}

// Outside mutex_: wakes the callers whose requests were claimed.
void SocketIcmpEcho::Engine::finish(const std::vector<Waiter*>& woken) {
  for (Waiter* w : woken) w->answer();
}

// The receiver cannot go on: every caller learns it now, and the next
// request opens a new engine.
void SocketIcmpEcho::Engine::fail(const std::string& why) {
  report(why);
  std::vector<Waiter*> woken;
  {
    std::lock_guard lock(mutex_);
    broken_ = true;
    for (auto& [sequence, w] : inFlight_) {
      w->status = EchoStatus::NoService;
      w->error = why;
      woken.push_back(w);
    }
    inFlight_.clear();
  }
  finish(woken);
}

// A caller about to sleep: the receiver must watch the socket for it.
void SocketIcmpEcho::Engine::enlistSleeper() {
  if (sleepers_.fetch_add(1) > 0) return;  // it does already
  std::lock_guard lock(parkMutex_);
  park_.notify_one();
}

// Reads what is queued now. Waiting for another thread that is at it takes
// one receive call at most: cheaper than a sleep and a wake-up.
void SocketIcmpEcho::Engine::collectQueued() {
  std::lock_guard lock(reading_);
  receiveQueued();
}

void SocketIcmpEcho::Engine::receiveLoop() {
  for (;;) {
    {
      std::unique_lock lock(parkMutex_);
      // Now and then it empties the queue all the same: late replies pile
      // up there while every caller takes its own answer.
      const bool wanted = park_.wait_for(lock, kIdleDrain, [&] { return stopping_ || sleepers_.load() > 0; });
      if (stopping_) return;
      if (!wanted) {
        lock.unlock();
        collectQueued();
        continue;
      }
    }
    if (broken()) return;
    pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail(errnoText("waiting for ICMP failed", errno));
      return;
    }
    if (fds[1].revents) return;
    if (fds[0].revents & POLLERR) {
      // An ICMP error is pending on the socket: clear it so that poll calms
      // down; a datagram socket also queued it for reading.
      int pending = 0;
      socklen_t length = sizeof pending;
      getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &pending, &length);
      if (!raw_) drainErrorQueue();
    }
    if (fds[0].revents & POLLIN) {
      std::lock_guard lock(reading_);
      if (!receiveQueued()) return;
    }
    if (fds[0].revents & POLLNVAL) {
      fail("the ICMP socket was closed");
      return;
    }
  }
}

// Under reading_: reads what is queued, in batches; false when the socket
// failed.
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
        fail(errnoText("receiving ICMP failed", err));
        return false;
      }
      // An ICMP error reported through the socket's error slot.
      if (!raw_) drainErrorQueue();
      continue;
    }
    const auto at = Clock::now();
    woken_.clear();
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < got; ++i) {
        // Truncated reads are fine: everything matched on is at the start.
        const std::span<const std::uint8_t> bytes(buffers_.data() + static_cast<std::size_t>(i) * kReadBytes,
                                                  std::min<std::size_t>(messages[i].msg_len, kReadBytes));
        const auto answer = raw_ ? icmp::parseRaw(bytes) : icmp::parseDatagramReply(bytes, from[i].sin_addr.s_addr);
        if (answer) match(*answer, at, woken_);
      }
    }
    finish(woken_);
    if (got < static_cast<int>(kBatch)) return true;
  }
}

// The ICMP errors a datagram socket received for its requests.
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
      std::vector<Waiter*> woken;
      {
        std::lock_guard lock(mutex_);
        match(*answer, at, woken);
      }
      finish(woken);
    }
  }
}

SocketIcmpEcho::SocketIcmpEcho(Mode mode, Log* log) : mode_(mode), log_(log) {
  std::string error;
  engine(error);
}

SocketIcmpEcho::~SocketIcmpEcho() = default;

// The engine in service, opening one where there is none or it failed.
std::shared_ptr<SocketIcmpEcho::Engine> SocketIcmpEcho::engine(std::string& error) {
  std::lock_guard lock(openMutex_);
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

EchoResult SocketIcmpEcho::echo(const EchoRequest& request) {
  EchoResult result;
  if (request.payloadBytes < 0 || request.payloadBytes > kMaxEchoPayload) {
    result.error = "payload size out of range";
    return result;
  }
  const auto target = resolveIpv4(request.host, result.error);
  if (!target) {
    result.status = EchoStatus::Unresolved;
    return result;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &*target, text, sizeof text);
  result.address = text;

  const std::shared_ptr<Engine> current = engine(result.error);
  if (!current) return result;
  result.error.clear();
  current->echo(*target, request, result);
  return result;
}

}  // namespace zavik::platform::posix
