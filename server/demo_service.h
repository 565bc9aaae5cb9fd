#pragma once
// The demo account service: every script and page the client uses, served
// over HTTP (on 127.0.0.1 unless told otherwise) from a background thread. Tests run it in-process
// and steer it per path (fail, stall, drop, odd bodies), change the
// server-check fields and read back what it received.
//
// Text bodies go out in the service code page (GBK); form and query values
// come in percent-encoded GBK and are logged as UTF-8.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/account_store.h"
#include "server/replies.h"
#include "server/request_log.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zavik::server {

// An abnormal answer for one path.
struct Fault {
  enum class Kind {
    serverError,  // HTTP 500 with an empty body
    stall,        // wait stallMs, then answer normally
    drop,         // close the connection without any reply
    body,         // answer 200 with the given body
    redirect,     // answer 302 to the address in body, with a short page
  };
  Kind kind = Kind::serverError;
  int stallMs = 0;
  std::string body;  // UTF-8, encoded to GBK; sent as is when raw
  bool raw = false;
  int times = -1;  // number of requests it applies to; -1 for every request

  static Fault serverError(int times = -1) { return {Kind::serverError, 0, {}, false, times}; }
  static Fault stall(int ms, int times = -1) { return {Kind::stall, ms, {}, false, times}; }
  static Fault drop(int times = -1) { return {Kind::drop, 0, {}, false, times}; }
  static Fault answer(std::string utf8, int times = -1) {
    return {Kind::body, 0, std::move(utf8), false, times};
  }
  static Fault answerRaw(std::string bytes, int times = -1) {
    return {Kind::body, 0, std::move(bytes), true, times};
  }
  static Fault redirect(std::string location, int times = -1) {
    return {Kind::redirect, 0, std::move(location), false, times};
  }
};

class DemoService {
 public:
  // With a data directory, accounts survive restarts (accounts.txt) and every
  // request is appended to requests.log there.
  explicit DemoService(std::filesystem::path dataDir = {});
  ~DemoService();
  DemoService(const DemoService&) = delete;
  DemoService& operator=(const DemoService&) = delete;

  // Binds address:port (0 picks a free port; 127.0.0.1 unless told) and
  // serves on a background thread. False when the port cannot be bound or
  // the service already runs.
  bool start(int port = 0, std::string address = "127.0.0.1");
  // Stops serving; stalled requests are released at once. Idempotent.
  void stop();
  int port() const { return port_; }
  std::string host() const;                      // "ADDRESS:PORT"
  std::string url(std::string_view path) const;  // "http://ADDRESS:PORT" + path

  // Serves the lines at "A.B.C." + their last number instead of their own
  // 127.0.0.x addresses (see servedAddress); empty for their own. Call
  // before start().
  void setLinePrefix(std::string prefix) { linePrefix_ = std::move(prefix); }

  void setFault(const std::string& path, Fault fault);
  void clearFault(const std::string& path);
  void clearFaults();

  void setCheckReply(const CheckReply& reply);
  CheckReply checkReply() const;
  // Whether the list documents require the right "viewstr" for "viewuser"
  // (default on); a wrong key gets an empty body.
  void setCheckListKeys(bool on);

  std::vector<RequestRecord> requests() const { return log_.all(); }
  std::vector<RequestRecord> requestsTo(std::string_view path) const { return log_.to(path); }
  bool waitForRequests(std::string_view path, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    return log_.waitFor(path, count, timeout);
  }
  void clearRequests() { log_.clear(); }

  AccountStore& accounts() { return accounts_; }

 private:
  struct Reply {
    int status = 200;
    std::string text;  // UTF-8
  };
  using Handler = std::function<Reply(const RequestRecord&, Lang)>;

  void registerEndpoints();
  void addScript(const std::string& path, Handler handler, bool langVariants = false);
  void handle(const httplib::Request& req, httplib::Response& res);
  bool takeFault(const std::string& path, Fault& fault);
  Reply listDocument(const RequestRecord& request, const std::string& document) const;

  AccountStore accounts_;
  RequestLog log_;
  std::map<std::string, std::pair<Handler, Lang>, std::less<>> scripts_;

  mutable std::mutex mutex_;  // guards the fields below
  std::condition_variable stopping_;
  bool stopRequested_ = false;
  std::map<std::string, Fault, std::less<>> faults_;
  CheckReply checkReply_;
  bool checkListKeys_ = true;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string address_ = "127.0.0.1";
  std::string linePrefix_;
};

}  // namespace zavik::server
