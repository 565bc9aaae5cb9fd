#include "loopback_server.h"

#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace zavik::tests::http {

// Callers pass a lower-case name, matching how record() stores names; a missing header gives ""
// rather than throwing.
std::string RecordedRequest::header(const std::string& lowerName) const {
  const auto found = headers.find(lowerName);
  return found == headers.end() ? std::string() : found->second;
}

LoopbackServer::LoopbackServer() {
  // A proxy configured in the environment must not see loopback test traffic.
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  // The server writes to sockets the client already gave up on.
  std::signal(SIGPIPE, SIG_IGN);
  // The system picks the port; binding here, before start(), means url() works as soon as the
  // object exists.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
}

// shuttingDown_ is set under the lock before notify_all, so a handler in stall() wakes at once
// instead of holding up server_.stop() and the join for the whole stall.
LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    shuttingDown_ = true;
  }
  released_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::start() {
  // The socket already listens, so requests queue up until the loop runs.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

std::string LoopbackServer::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void LoopbackServer::record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.version = request.version;
  recorded.target = request.target;
  recorded.body = request.body;
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    // Lowered so that header("user-agent") finds the value whatever case the client sent.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    recorded.headers.emplace(lower, value);
  }
  std::lock_guard lock(mutex_);
  // httplib's path excludes the query, so a request to /echo?x=1 counts under /echo.
  ++counts_[request.path];
  last_[request.path] = std::move(recorded);
}

RecordedRequest LoopbackServer::lastRequest(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = last_.find(path);
  return found == last_.end() ? RecordedRequest{} : found->second;
}

int LoopbackServer::requestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

// Returns early only when the server is shutting down; otherwise it waits out the whole limit.
void LoopbackServer::stall(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  released_.wait_for(lock, limit, [this] { return shuttingDown_; });
}

namespace {

// 50 ms poll slices let the accept loop and the request reader notice stop_ between waits.
constexpr int kAcceptSliceMs = 50;
// A client that sends no complete request within this long is dropped.
constexpr int kRequestReadMs = 5000;

using zavik::testing::loopbackAddress;

}  // namespace

DrippingServer::DrippingServer(std::string head, std::string drip, std::chrono::milliseconds interval)
    : head_(std::move(head)), drip_(std::move(drip)), interval_(interval) {
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  // Backlog of 4; the listener's descriptor and port are kept for serve() and url().
  const auto listener = zavik::testing::listenOnLoopback(4);
  listener_ = listener.fd;
  port_ = listener.port;
  thread_ = std::thread([this] { serve(); });
}

// Setting stop_ wakes any drip waiting in pause(). The accept loop sees it within one slice, and
// serve() joins every answering thread before the listener is closed.
DrippingServer::~DrippingServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  thread_.join();
  ::close(listener_);
}

std::string DrippingServer::url(std::string_view pathAndQuery) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

int DrippingServer::requestsRead() const {
  std::lock_guard lock(mutex_);
  return requestsRead_;
}

// True if the whole span passed, false as soon as stop_ is set; with a zero span it is just a
// check of stop_.
bool DrippingServer::pause(std::chrono::milliseconds span) {
  std::unique_lock lock(mutex_);
  return !stopping_.wait_for(lock, span, [this] { return stop_; });
}

void DrippingServer::serve() {
  while (pause(std::chrono::milliseconds(0))) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kAcceptSliceMs) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Its own thread: a connection the client gave up on must not delay the next.
    answering_.emplace_back([this, connection] {
      answer(connection);
      ::close(connection);
    });
  }
  for (std::thread& t : answering_) t.join();
}

// Reads up to the head's blank line, then Content-Length more bytes. Example: a 120-byte head
// ending in \r\n\r\n with Content-Length: 3 has headEnd 116, so wanted = 116 + 4 + 3 = 123. It
// returns false on stop, on a closed or failed socket, or after 5 s.
bool DrippingServer::readRequest(int connection) {
  std::string request;
  std::size_t wanted = std::string::npos;  // whole request size, once the head is in
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestReadMs);
  while (wanted == std::string::npos || request.size() < wanted) {
    if (std::chrono::steady_clock::now() >= giveUp || !pause(std::chrono::milliseconds(0))) return false;
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, kAcceptSliceMs) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(got));
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (wanted == std::string::npos && headEnd != std::string::npos) {
      std::size_t bodySize = 0;
      std::string lower = request.substr(0, headEnd);
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (const std::size_t field = lower.find("\r\ncontent-length:"); field != std::string::npos)
        bodySize = std::strtoul(lower.c_str() + field + 17, nullptr, 10);
      wanted = headEnd + 4 + bodySize;
    }
  }
  return true;
}

void DrippingServer::answer(int connection) {
  // Counting only after a whole request lets requestsRead show that the client finished sending.
  if (!readRequest(connection)) return;
  {
    std::lock_guard lock(mutex_);
    ++requestsRead_;
  }
  // An empty head sends nothing, so the status line itself is dripped; MSG_NOSIGNAL keeps a closed
  // client from raising SIGPIPE.
  if (!head_.empty() && ::send(connection, head_.data(), head_.size(), MSG_NOSIGNAL) < 0) return;
  for (const char byte : drip_) {
    // The wait comes before each send, so even the first byte arrives one interval after the head.
    if (!pause(interval_)) return;
    if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1) return;  // the client hung up
  }
}

// Binding port 0 yields a free port number, which is given up without ever listening.
int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot pick a loopback port");
  }
  ::close(fd);  // never listened on: connecting is refused
  return ntohs(address.sin_port);
}

}  // namespace zavik::tests::http
