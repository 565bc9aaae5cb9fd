#pragma once
// The client's end of zavik-helper's protocol (helper_protocol.h): one Unix
// stream connection to the helper, made at the first call and made again
// after it was lost (the helper has undone the old connection's changes by
// then), every call a request and its reply within a time-out, and the
// helper's events handed to a callback on the connection's reader thread.
//
// A call that cannot be answered (no helper, a refused user, no answer in
// time) returns nothing and problem() says why in one sentence a user can
// act on; it is logged once until a call succeeds again, so a helper that
// is not running gives one message, not one per call.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/log.h"
#include "platform/posix/helper_protocol.h"
#include "platform/posix/unique_fd.h"

namespace zavik::platform::posix {

// Sends all of `data` on a non-blocking stream socket by the deadline
// (without SIGPIPE); false when it could not. The helper's replies go the
// same way.
bool sendAllBy(int fd, std::string_view data, std::chrono::steady_clock::time_point deadline);

class HelperClient {
 public:
  struct Config {
    std::string socketPath = defaultSocketPath();
    Log* log = nullptr;
    int connectTimeoutMs = 2000;
  };
  // $ZAVIK_HELPER_SOCKET when set, else /run/zavik/helper.sock.
  static std::string defaultSocketPath();
  // What to do when no helper listens: the message names the command.
  static std::string notRunningText(const std::string& socketPath);

  explicit HelperClient(Config config);
  ~HelperClient();
  HelperClient(const HelperClient&) = delete;
  HelperClient& operator=(const HelperClient&) = delete;

  // Sends the request (its id set here) and waits for its reply, at most
  // timeoutMs. Nothing when there is none; see problem(). A reply may be a
  // refusal (Status::Refused): the helper's judgement of the request.
  std::optional<protocol::Reply> call(protocol::Request request, int timeoutMs);
  // Called for each event, on the reader thread, before any reply that
  // follows it on the connection is handed to its caller. Once a setter
  // returns, the handler it replaced runs no more (handlers must not call
  // back into the client).
  void setEventHandler(std::function<void(const protocol::Event&)> handler);
  // Called on the reader thread when a connection that was up ends.
  void setLostHandler(std::function<void()> handler);
  // Why the last call had no reply; empty after a call that had one.
  std::string problem() const;

 private:
  struct Pending {
    std::optional<protocol::Reply> reply;
  };
  bool connectLocked();
  void readLoop(int fd);
  void failLocked(const std::string& why);

  Config config_;
  std::mutex callMutex_;  // one call at a time: only a call replaces the connection
  mutable std::mutex mutex_;
  std::mutex handlerMutex_;  // held while a handler runs and while one is set
  std::condition_variable arrived_;
  UniqueFd fd_;
  bool connected_ = false;
  std::uint64_t generation_ = 0;  // connections made; a reader belongs to one
  std::thread reader_;
  std::map<std::uint32_t, Pending> pending_;
  std::uint32_t nextId_ = 1;
  std::string problem_;
  bool reported_ = false;
  std::function<void(const protocol::Event&)> onEvent_;
  std::function<void()> onLost_;
};

}  // namespace zavik::platform::posix
