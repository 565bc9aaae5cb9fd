#pragma once
// The dial-up port of a client whose dials zavik-helper makes (it runs
// LinuxDialUp as root). Every call is a request with a time-out; the
// helper's state changes arrive as events on the connection's reader thread
// and are stored into the latest-state value the engine's timers poll, as
// the dial-up service's thread does on the simulated machine. A connection
// that is lost with a dial in force reads as a dropped link (8193): the
// helper hangs up the links of a client that went away.
//
// A refusal returns the code the helper gave (123 a name it does not take,
// 87 credentials or entry properties it does not take, 623 an entry that is
// not this client's, 6 a handle that is not this client's) and logs its
// reason. A helper that cannot be asked gives 711 (the dial-up service
// cannot be reached), whose text is the message saying how to start it.
#include <atomic>

#include "platform/dialup.h"
#include "platform/log.h"
#include "platform/posix/helper_client.h"

namespace zavik::platform::posix {

inline constexpr int kDialServiceUnavailable = 711;

class HelperDialUp : public DialUp {
 public:
  HelperDialUp(HelperClient& helper, Log* log);
  ~HelperDialUp() override;
  HelperDialUp(const HelperDialUp&) = delete;
  HelperDialUp& operator=(const HelperDialUp&) = delete;

  int writeEntry(Phonebook book, const std::string& name, const PhonebookEntry& entry) override;
  int storeCredentials(Phonebook book, const std::string& name, const DialCredentials& credentials) override;
  int loadDialParams(Phonebook book, const std::string& name, DialParams& params) override;
  int validateName(Phonebook book, const std::string& name) override;
  int readEntry(Phonebook book, const std::string& name, PhonebookEntry& entry) override;
  int deleteEntry(Phonebook book, const std::string& name) override;
  DialStart dial(Phonebook book, const DialParams& params) override;
  int connectState() const override { return latest_.load(); }
  int queryState(DialHandle handle) override;
  int hangUp(DialHandle handle, int waitMs, bool reportState) override;
  std::optional<ActiveConnection> activeConnection() override;
  std::optional<std::uint32_t> clientAddress(DialHandle handle) override;
  TrafficCounters traffic(DialHandle handle) override;
  void resetTraffic(DialHandle handle) override;
  std::string errorText(int code) const override;

 private:
  // The reply, or nothing with the code to return (a refusal's, or 711).
  std::optional<protocol::Reply> ask(protocol::Request request, int timeoutMs, int& code);

  HelperClient& helper_;
  Log* log_;
  LatestDialState latest_;
  std::atomic<bool> dialling_{false};  // a dial or link of this client is in force
};

}  // namespace zavik::platform::posix
