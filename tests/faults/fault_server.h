#pragma once
// A raw TCP front for one demo service on 127.0.0.1: every request is passed
// through to the service (with "Connection: close") unless a fault is set for
// its path; then the front answers with bytes no HTTP library would send.
// It can also go dark, refusing or swallowing every later connection, so that
// a host becomes unreachable between two exchanges of one login.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zavik::tests::faults {

enum class Fault {
  stall,            // the request is read, nothing comes back
  drip,             // a valid head, then one body byte every kDripInterval
  reset,            // half of the real reply, then a TCP reset
  serverError,      // 500 with an error page
  redirect,         // 302 to a maintenance page this front serves itself
  redirectLoop,     // 302 to the very same address, every time
  hugeHeader,       // about 1 MB of header lines before the real body
  hugeBodyLength,   // 100 MB announced by Content-Length and streamed
  hugeBodyNoLength, // 100 MB streamed until the connection closes, no length
  invalidGbk,       // the real reply with bytes that are not GBK added
  notHttp,          // bytes of another protocol, then the connection closes
};

enum class Dark {
  refuse,   // the listener is shut: connecting is refused at once
  swallow,  // the accept queue is full: connection attempts get no answer
};

inline constexpr std::chrono::milliseconds kDripInterval{100};
inline constexpr std::size_t kHugeBodyBytes = 100u * 1024 * 1024;
inline constexpr std::string_view kMaintenancePath = "/maintenance.htm";

class FaultServer {
 public:
  // upstreamPort: the demo service behind this front, on 127.0.0.1.
  explicit FaultServer(int upstreamPort);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  void setFault(const std::string& path, Fault fault);
  // Goes dark now, or right after answering the next request for path
  // (before its reply leaves, so no later connection is served).
  void goDark(Dark how);
  void goDarkAfter(const std::string& path, Dark how);

  // Requests read for a path (without query), faulted or passed through.
  int requestsTo(const std::string& path) const;
  // Bytes of faulted replies that the client accepted before hanging up.
  std::size_t bytesStreamed() const;

 private:
  struct Request {
    std::string head;  // request line and header lines, up to the blank line
    std::string body;
    std::string path;    // without the query
    std::string target;  // path and query as sent
  };
  void serve();
  void answer(int connection);
  bool readRequest(int connection, Request& request);
  std::string passThrough(const Request& request) const;
  void serveFault(int connection, Fault fault, const Request& request);
  void goDarkLocked(Dark how);
  // Sends all bytes; false when the client hung up or the front is stopping.
  bool sendAll(int connection, std::string_view bytes);
  // Sends bytes from a small repeated block until total or a hang-up.
  void stream(int connection, std::size_t total);
  // Waits for span unless the front stops or the client hangs up; false then.
  bool hold(int connection, std::chrono::milliseconds span);
  bool stopping() const;

  int upstreamPort_;
  int listener_ = -1;
  int filler_ = -1;  // the connection that fills the accept queue when swallowing
  int port_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  bool dark_ = false;
  std::map<std::string, Fault> faults_;
  std::string darkAfterPath_;
  Dark darkAfterHow_ = Dark::refuse;
  std::map<std::string, int> counts_;
  std::size_t streamed_ = 0;
  std::vector<std::thread> answering_;
  std::thread thread_;
};

}  // namespace zavik::tests::faults
