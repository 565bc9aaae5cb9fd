#pragma once
// An in-process HTTP server on 127.0.0.1 for the HTTP client tests: handlers
// are registered on http() before start(); it records what it received and
// can hold a handler back ("stall") until the test ends.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zavik::tests::http {

struct RecordedRequest {
  std::string method;
  std::string version;
  std::string target;  // path and query as sent
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case

  std::string header(const std::string& lowerName) const;
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& http() { return server_; }
  void start();

  std::string url(std::string_view pathAndQuery) const;
  int port() const { return port_; }

  // Called by handlers: remembers the request.
  void record(const httplib::Request& request);
  // The last request seen for a path (empty when none arrived).
  RecordedRequest lastRequest(const std::string& path) const;
  int requestCount(const std::string& path) const;

  // Blocks the calling handler for at most `limit`, or until shutdown.
  void stall(std::chrono::milliseconds limit);

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool shuttingDown_ = false;
  std::map<std::string, RecordedRequest> last_;
  std::map<std::string, int> counts_;
};

// A raw TCP server on 127.0.0.1 for replies no HTTP library would send:
// each connection's request is read, then `head` goes out at once and `drip`
// one byte every `interval`, then the connection closes. Serving stops early
// when the client hangs up or the server is destroyed.
class DrippingServer {
 public:
  DrippingServer(std::string head, std::string drip, std::chrono::milliseconds interval);
  ~DrippingServer();
  DrippingServer(const DrippingServer&) = delete;
  DrippingServer& operator=(const DrippingServer&) = delete;

  std::string url(std::string_view pathAndQuery) const;
  // Connections whose request was read in full.
  int requestsRead() const;

 private:
  void serve();
  void answer(int connection);
  bool readRequest(int connection);
  // Sleeps for `span` unless the server is being destroyed; false then.
  bool pause(std::chrono::milliseconds span);

  std::string head_;
  std::string drip_;
  std::chrono::milliseconds interval_;
  int listener_ = -1;
  int port_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  int requestsRead_ = 0;
  std::vector<std::thread> answering_;  // one per connection, joined when serving ends
  std::thread thread_;
};

// A loopback port nothing listens on (bound, read, released).
int closedLoopbackPort();

}  // namespace zavik::tests::http
