#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace zavik::tests::http {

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
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
}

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
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    recorded.headers.emplace(lower, value);
  }
  std::lock_guard lock(mutex_);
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

void LoopbackServer::stall(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  released_.wait_for(lock, limit, [this] { return shuttingDown_; });
}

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
