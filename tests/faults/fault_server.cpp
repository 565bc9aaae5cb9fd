/*
 * Runs a raw TCP front on loopback that forwards HTTP requests to a demo service or answers them
 * with scripted faults. `serve` runs on its own thread: it accepts connections and starts one
 * thread per connection running `answer`. `answer` reads one request, counts it by path, then
 * either relays the upstream reply through `passThrough` or writes a fault through `serveFault`.
 * Every field shared between threads (faults, counts, dark state, stop flag, byte tally) is
 * guarded by `mutex_`. Every wait is cut into `kSliceMs` slices so each loop notices `stop_`
 * quickly once the destructor sets it.
 */
#include "faults/fault_server.h"

#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "util/codepage.h"

namespace zavik::tests::faults {
namespace {

// Poll and wait slice; it bounds how long any loop runs before it rechecks the stop flag, and so
// how long the destructor's joins can take.
constexpr int kSliceMs = 50;
// A client that sends no complete request within this long is dropped.
constexpr auto kRequestReadLimit = std::chrono::seconds(5);
// A demo service reply must be complete within this long.
constexpr auto kUpstreamLimit = std::chrono::seconds(10);
// Longest stall: the client's read time-out ends it long before.
constexpr auto kStallLimit = std::chrono::seconds(60);
// At `kDripInterval` of 100 ms per byte, 100000 bytes would take about 10000 s, so the client's
// own time-out always ends a drip first.
constexpr std::size_t kDripBodyBytes = 100000;
// Each line is "X-Padding-N: " plus 1000 'z' and CRLF, so 1024 lines make roughly 1 MB of header.
constexpr std::size_t kHeaderPadLines = 1024;  // of about 1 KB each

// What a web server shows while the scripts are down.
constexpr const char* kMaintenancePage =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
    "<title>系统维护</title>\r\n</head>\r\n<body>\r\n<p>系统维护中，请稍后再试</p>\r\n</body>\r\n</html>\r\n";

using zavik::testing::loopbackAddress;

// Casting to unsigned char keeps bytes above 0x7F, such as GBK text, from reaching `tolower` as
// negative values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Each line in `extraHeaders` must end in CRLF, because the blank line follows it directly;
// Content-Length counts the body in bytes.
std::string page(int status, const char* reason, const std::string& body, const std::string& extraHeaders = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// The reply with its body replaced (Content-Length follows).
std::string withBody(const std::string& reply, const std::string& body) {
  // The kept head ends with the CRLF of its last header line, so searching for
  // "\r\ncontent-length:" skips the status line. Searching a lowercased copy matches the name in
  // any case, and the offsets still fit `head`. A reply with no blank line comes back unchanged.
  const std::size_t headEnd = reply.find("\r\n\r\n");
  if (headEnd == std::string::npos) return reply;
  std::string head = reply.substr(0, headEnd + 2);
  const std::size_t field = lower(head).find("\r\ncontent-length:");
  if (field != std::string::npos) {
    // `head` always ends in CRLF, so this search finds the end of the Content-Length line, and the
    // whole line is replaced.
    const std::size_t end = head.find("\r\n", field + 2);
    head.erase(field + 2, end - field - 2);
    head.insert(field + 2, "Content-Length: " + std::to_string(body.size()));
  }
  return head + "\r\n" + body;
}

// Returns empty when there is no blank line, for example when `passThrough` got nothing.
std::string bodyOf(const std::string& reply) {
  const std::size_t headEnd = reply.find("\r\n\r\n");
  return headEnd == std::string::npos ? std::string() : reply.substr(headEnd + 4);
}

}  // namespace

// The listener is set up before the thread starts, so `serve` never sees an unset `listener_` or
// `port_`.
FaultServer::FaultServer(int upstreamPort) : upstreamPort_(upstreamPort) {
  const auto listener = zavik::testing::listenOnLoopback(16);
  listener_ = listener.fd;
  port_ = listener.port;
  thread_ = std::thread([this] { serve(); });
}

// Setting `stop_` under the lock before notifying wakes a dark `serve` at once. Joining `serve`
// also joins every answering thread, and only then are the sockets closed.
FaultServer::~FaultServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  thread_.join();
  ::close(listener_);
  if (filler_ >= 0) ::close(filler_);
}

// Keyed by path without query; a second call for the same path replaces the fault.
void FaultServer::setFault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = fault;
}

void FaultServer::goDark(Dark how) {
  std::lock_guard lock(mutex_);
  goDarkLocked(how);
}

// Only one trigger is kept; a later call overwrites it. After it fires it stays set, but
// `goDarkLocked` ignores repeats.
void FaultServer::goDarkAfter(const std::string& path, Dark how) {
  std::lock_guard lock(mutex_);
  darkAfterPath_ = path;
  darkAfterHow_ = how;
}

// Caller must hold `mutex_`. Going dark is one-way: no shown code clears `dark_`.
void FaultServer::goDarkLocked(Dark how) {
  if (dark_) return;
  dark_ = true;
  if (how == Dark::refuse) {
    // A listener that is shut down no longer takes connections: the kernel
    // answers every attempt with a reset.
    ::shutdown(listener_, SHUT_RDWR);
    return;
  }
  // An accept queue of length 0 holding one connection nobody accepts: the
  // kernel drops every further SYN, as a host that swallows packets would.
  ::listen(listener_, 0);
  // The filler stays open until the destructor closes it. If `socket` fails, -1 is kept and later
  // skipped, and the result of `connect` is not checked.
  filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopbackAddress(port_);
  if (filler_ >= 0) ::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Uses `find`, not `operator[]`, so asking about an unseen path returns 0 without adding an entry.
int FaultServer::requestsTo(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

std::size_t FaultServer::bytesStreamed() const {
  std::lock_guard lock(mutex_);
  return streamed_;
}

bool FaultServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void FaultServer::serve() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stop_) break;
      if (dark_) {
        // While dark the listener is not polled at all; the wait ends early only when `stop_` is
        // set.
        stopping_.wait_for(lock, std::chrono::milliseconds(kSliceMs), [this] { return stop_; });
        continue;
      }
    }
    pollfd waiting{listener_, POLLIN, 0};
    // A time-out and a poll error are treated alike: loop again and recheck the flags.
    if (::poll(&waiting, 1, kSliceMs) <= 0) continue;
    {
      std::lock_guard lock(mutex_);
      // `goDark` may have run during the poll; accepting now would take the filler off the queue
      // and free a slot for new connections.
      if (dark_) continue;  // the filler of a swallowing queue stays unaccepted
    }
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Its own thread: a connection held by a fault must not delay the next.
    answering_.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  }
  for (std::thread& t : answering_) t.join();
}

// `wanted` stays npos until the blank line arrives, and then becomes the head plus 4 plus
// Content-Length. For example, a blank line at index 120 with Content-Length 30 gives 154. The
// constant 17 is the length of "\r\ncontent-length:", and `strtoul` skips the spaces after it.
// Returns false on time-out, stop, close or error.
bool FaultServer::readRequest(int connection, Request& request) {
  std::string bytes;
  std::size_t wanted = std::string::npos;
  const auto giveUp = std::chrono::steady_clock::now() + kRequestReadLimit;
  while (wanted == std::string::npos || bytes.size() < wanted) {
    if (std::chrono::steady_clock::now() >= giveUp || stopping()) return false;
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, kSliceMs) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(got));
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (wanted == std::string::npos && headEnd != std::string::npos) {
      std::size_t bodySize = 0;
      const std::string head = lower(bytes.substr(0, headEnd));
      if (const std::size_t field = head.find("\r\ncontent-length:"); field != std::string::npos)
        bodySize = std::strtoul(head.c_str() + field + 17, nullptr, 10);
      wanted = headEnd + 4 + bodySize;
    }
  }
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  // For the request line "GET /a.asp?x=1 HTTP/1.1", target is "/a.asp?x=1" and path is "/a.asp".
  // Bytes beyond `wanted` end up in `body`.
  request.head = bytes.substr(0, headEnd + 2);
  request.body = bytes.substr(headEnd + 4);
  const std::size_t start = request.head.find(' ') + 1;
  request.target = request.head.substr(start, request.head.find(' ', start) - start);
  request.path = request.target.substr(0, request.target.find('?'));
  return true;
}

// Uses a fresh upstream connection per call and reads until the service closes, an error occurs,
// or `kUpstreamLimit` passes. Returns what arrived, which is empty if the socket or connect fails.
// It does not check `stopping()`.
std::string FaultServer::passThrough(const Request& request) const {
  const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (upstream < 0) return {};
  const sockaddr_in address = loopbackAddress(upstreamPort_);
  std::string reply;
  if (::connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // One exchange per connection: the service closes once it has answered.
    const std::size_t lineEnd = request.head.find("\r\n") + 2;
    // `head` already ends in CRLF, so the added "\r\n" forms the blank line before the body.
    const std::string out =
        request.head.substr(0, lineEnd) + "Connection: close\r\n" + request.head.substr(lineEnd) + "\r\n" + request.body;
    bool sent = true;
    for (std::size_t done = 0; sent && done < out.size();) {
      const ssize_t n = ::send(upstream, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      sent = n > 0;
      if (sent) done += static_cast<std::size_t>(n);
    }
    const auto giveUp = std::chrono::steady_clock::now() + kUpstreamLimit;
    while (sent && std::chrono::steady_clock::now() < giveUp) {
      pollfd readable{upstream, POLLIN, 0};
      if (::poll(&readable, 1, kSliceMs) <= 0) continue;
      char buffer[16384];
      const ssize_t got = ::recv(upstream, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(upstream);
  return reply;
}

bool FaultServer::hold(int connection, std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping()) return false;
    pollfd peer{connection, POLLIN, 0};
    if (::poll(&peer, 1, kSliceMs) > 0) {
      char byte;
      // The peek leaves client data unread; zero bytes (end of stream) or an error counts as a
      // hang-up.
      if (::recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;  // hung up
    }
  }
  return true;
}

// Each `send` runs only after poll reports the socket writable, and EAGAIN just retries.
// `streamed_` counts every byte sent through here, including pass-through and maintenance replies.
bool FaultServer::sendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping()) return false;
    pollfd writable{connection, POLLOUT, 0};
    if (::poll(&writable, 1, kSliceMs) <= 0) continue;
    const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    streamed_ += static_cast<std::size_t>(n);
  }
  return true;
}

void FaultServer::stream(int connection, std::size_t total) {
  // Catalogue-shaped filler, so that a client reading it would find entries.
  std::string block;
  while (block.size() < 64 * 1024) block += "line=YWJj,99%,1,1\r\n";
  for (std::size_t sent = 0; sent < total;) {
    // The last slice is shorter, so exactly `total` bytes go out unless the client hangs up.
    const std::size_t n = std::min(block.size(), total - sent);
    if (!sendAll(connection, std::string_view(block).substr(0, n))) return;
    sent += n;
  }
}

void FaultServer::answer(int connection) {
  Request request;
  if (!readRequest(connection, request)) return;
  bool faulted = false;
  Fault fault = Fault::stall;
  {
    std::lock_guard lock(mutex_);
    // Counting happens before any fault or forwarding, so stalled and dripped requests are counted
    // as well.
    ++counts_[request.path];
    if (const auto found = faults_.find(request.path); found != faults_.end()) {
      faulted = true;
      fault = found->second;
    }
  }
  std::string reply;
  if (request.path == kMaintenancePath) {
    // The maintenance path is always served locally, even when a fault is set for it.
    reply = page(200, "OK", util::toServiceCodePage(kMaintenancePage));
  } else if (!faulted) {
    reply = passThrough(request);
  }
  {
    std::lock_guard lock(mutex_);
    // This runs after the reply is built but before it is sent. Going dark only affects this
    // front's listener, so the pass-through calls inside `serveFault` still reach the service.
    if (!darkAfterPath_.empty() && darkAfterPath_ == request.path) goDarkLocked(darkAfterHow_);
  }
  if (faulted && request.path != kMaintenancePath) {
    serveFault(connection, fault, request);
    return;
  }
  // An empty reply sends nothing; the caller then closes, and the client sees the connection end
  // without bytes.
  sendAll(connection, reply);
}

void FaultServer::serveFault(int connection, Fault fault, const Request& request) {
  switch (fault) {
    case Fault::stall:
      hold(connection, kStallLimit);
      return;
    case Fault::drip: {
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
                               std::to_string(kDripBodyBytes) + "\r\n\r\n";
      if (!sendAll(connection, head)) return;
      for (std::size_t i = 0; i < kDripBodyBytes; ++i) {
        // Waits one interval, then sends one byte; either step stops the drip on a hang-up or on
        // stop.
        if (!hold(connection, kDripInterval) || !sendAll(connection, "x")) return;
      }
      return;
    }
    case Fault::reset: {
      const std::string reply = passThrough(request);
      const std::size_t headEnd = reply.find("\r\n\r\n");
      // Cuts halfway into the body. For example, a 300-byte reply with its blank line at 100 gives
      // 104 + 98 = 202 bytes. With no blank line, half the whole reply is sent.
      const std::size_t cut = headEnd == std::string::npos ? reply.size() / 2
                                                           : headEnd + 4 + (reply.size() - headEnd - 4) / 2;
      sendAll(connection, std::string_view(reply).substr(0, cut));
      // Closing with a zero linger sends a reset instead of the orderly end.
      const linger abort{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return;
    }
    case Fault::serverError:
      sendAll(connection, page(500, "Internal Server Error", "<html><body>500 Internal Server Error</body></html>"));
      return;
    case Fault::redirect:
      sendAll(connection, page(302, "Found", "<html><body>Moved</body></html>",
                               "Location: " + std::string(kMaintenancePath) + "\r\n"));
      return;
    case Fault::redirectLoop:
      // The target keeps its query, so following the redirect repeats the same request and hits
      // the same fault again.
      sendAll(connection, page(302, "Found", "<html><body>Moved</body></html>", "Location: " + request.target + "\r\n"));
      return;
    case Fault::hugeHeader: {
      const std::string reply = passThrough(request);
      const std::size_t lineEnd = reply.find("\r\n");
      // An empty or lineless upstream reply sends nothing. Otherwise the padding goes right after
      // the status line, ahead of the real headers.
      if (lineEnd == std::string::npos) return;
      std::string padding;
      const std::string filler(1000, 'z');
      for (std::size_t i = 0; i < kHeaderPadLines; ++i) padding += "X-Padding-" + std::to_string(i) + ": " + filler + "\r\n";
      sendAll(connection, reply.substr(0, lineEnd + 2) + padding + reply.substr(lineEnd + 2));
      return;
    }
    case Fault::hugeBodyLength:
      // Streaming starts only if the head was fully accepted.
      if (sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
                                  std::to_string(kHugeBodyBytes) + "\r\n\r\n"))
        stream(connection, kHugeBodyBytes);
      return;
    case Fault::hugeBodyNoLength:
      if (sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\nConnection: close\r\n\r\n"))
        stream(connection, kHugeBodyBytes);
      return;
    case Fault::invalidGbk: {
      // `withBody` rewrites Content-Length to match the longer body.
      const std::string reply = passThrough(request);
      // A line of bytes that start no GBK character (0x80, 0xFF), a lead
      // byte with a trail byte out of range, and a character cut off at the end.
      sendAll(connection, withBody(reply, bodyOf(reply) + "\r\n\xff\x81\x20=\x80,99%,1,1\r\n\xd6"));
      return;
    }
    case Fault::notHttp:
    {
      // An SSH greeting and the start of a binary packet.
      static constexpr char kOther[] = "SSH-2.0-OpenSSH_9.2p1\r\n\x00\x00\x01\x2c\x0a\x14\xe3\x9b\xff";
      // Subtracting one drops only the literal's trailing NUL; the explicit length keeps the
      // embedded zero bytes.
      sendAll(connection, std::string_view(kOther, sizeof kOther - 1));
      return;
    }
  }
}

}  // namespace zavik::tests::faults
