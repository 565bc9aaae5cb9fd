#pragma once
// zavik-helper's service loop: the listening Unix socket, one client at a
// time, its identity from the kernel (SO_PEERCRED, SO_PEERGROUPS), the
// authorisation (root, or a member of the allowed group), the frames of
// the protocol (platform/posix/helper_protocol.h), the client's requests
// through its ClientSession, the dial-up's state changes sent on to it,
// and the failsafe: a client whose connection ends (killed, crashed,
// logged out) has its changes undone at once.
//
// One thread runs the loop; dialStateChanged may be called from any.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "helper/client_session.h"
#include "platform/posix/helper_protocol.h"
#include "platform/posix/unique_fd.h"

namespace zavik::helper {

struct ServiceConfig {
  int listenFd = -1;                  // listening, non-blocking; the service owns it
  std::optional<gid_t> allowedGroup;  // its members may use the helper; root always may
  std::string groupName = "zavik";    // for the refusals' text
  int stopFd = -1;                    // readable: stop (a signalfd of SIGTERM, SIGINT); may be -1
  int sendTimeoutMs = 2000;           // a client that does not read its replies is dropped
};

class HelperService {
 public:
  HelperService(MachinePorts ports, ServiceConfig config);
  ~HelperService();
  HelperService(const HelperService&) = delete;
  HelperService& operator=(const HelperService&) = delete;

  // Runs until stopFd is readable or stop() is called; the connected
  // client's changes are undone on the way out.
  void run();
  void stop();
  // The dial-up's latest connection state changed: sent on to the client.
  void dialStateChanged(int state);

  // Whether the peer may use the helper: root, or the allowed group as its
  // primary or one of its supplementary groups.
  static bool allowed(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, std::optional<gid_t> allowedGroup);

 private:
  struct Client;
  void accept();
  void refuseAndClose(int fd, const Peer& peer, const std::string& why);
  void readClient();
  void dropClient(const std::string& why);
  bool send(const std::string& payload);
  void flushEvents();

  MachinePorts ports_;
  ServiceConfig config_;
  platform::posix::UniqueFd listen_;
  platform::posix::UniqueFd wake_;  // eventfd: events queued, or stop
  std::unique_ptr<Client> client_;
  std::mutex eventsMutex_;
  std::vector<int> events_;
  bool stopping_ = false;
};

// The socket the service listens on: the one systemd passed (socket
// activation), else one bound at `path` (its folder made 0755 and checked
// root's; the socket 0666: the kernel's peer credentials, checked by the
// service, decide who may use it, so a refusal is logged). -1 and the
// reason when neither works.
int listenSocket(const std::string& path, std::string& why);

}  // namespace zavik::helper
