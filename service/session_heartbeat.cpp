#include "service/session_heartbeat.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialup.h"
#include "service/endpoints.h"
#include "util/text.h"

namespace zavik::service {

namespace {

constexpr const char* kLog = "statuscheck";

// An address in network order (first octet in the lowest byte) as dotted text.
std::string dotted(std::uint32_t a) {
  return std::to_string(a & 0xFF) + '.' + std::to_string((a >> 8) & 0xFF) + '.' + std::to_string((a >> 16) & 0xFF) +
         '.' + std::to_string(a >> 24);
}

// The service keeps the counters as unsigned 32-bit numbers, as the
// system's per-link statistics are 32-bit: the low 32 bits of the 64-bit
// count are sent, so a count past 4 GiB wraps around rather than turning
// into a number the service would not read.
std::string counter32(std::uint64_t bytes) { return std::to_string(static_cast<std::uint32_t>(bytes)); }

}  // namespace

void SessionHeartbeat::attach() {
  ctx_.main.statuscheck.onTimer = [this] { statuscheckTimer(); };
}

void SessionHeartbeat::detach() { ctx_.main.statuscheck.onTimer = nullptr; }

void SessionHeartbeat::statuscheckTimer() {
  try {
    report();
  } catch (const std::exception& e) {
    ctx_.platform.log.error(kLog, std::string("report abandoned: ") + e.what());
  } catch (...) {
    ctx_.platform.log.error(kLog, "report abandoned: unknown error");
  }
}

void SessionHeartbeat::report() {
  auto& s = ctx_.session;
  auto& dialup = ctx_.platform.dialup;
  // 1-2. Only a link that is up now is reported; a tick between a drop and
  // its handling does nothing.
  if (dialup.queryState(s.connhandle) != platform::kDialConnected) return;

  // 3. Traffic, the tunnel's client address (empty when unreadable) and the
  // server address as the phonebook keeps it (the previous one otherwise:
  // the temporary entry is usually deleted once the link is up).
  const platform::TrafficCounters traffic = dialup.traffic(s.connhandle);
  const auto client = dialup.clientAddress(s.connhandle);
  platform::PhonebookEntry entry;
  if (dialup.readEntry(platform::Phonebook::AllUsers, s.entryname, entry) == 0) s.serverip = entry.localPhoneNumber;
  // connecttime is taken when the dial starts, so the time includes the
  // dialling. A wall clock set back below it gives 0, not a negative time.
  const auto online =
      std::chrono::duration_cast<std::chrono::milliseconds>(ctx_.platform.loop.wallClock() - s.connecttime).count();

  // 4. The report, then pending window messages once.
  const std::vector<platform::FormField> fields = {
      {"serverip", s.serverip},
      {"userpeerip", s.userpeerip},
      {"clientip", client ? dotted(*client) : std::string()},
      {"uniqueid", s.uniqueid},
      {"username", s.username},
      {"xmitdata", counter32(traffic.bytesSent)},
      {"recvdata", counter32(traffic.bytesReceived)},
      {"onlinetime", std::to_string(online < 0 ? 0 : online)},
  };
  const std::optional<std::string> reply = client_.postToService(path::statuscheck, fields, kPostReadTimeoutMs);
  ctx_.platform.loop.processMessages();

  // 5. A failed report (logged by the account client) is simply missed.
  if (!reply) return;
  // 6. Only the over-limit token ends the link.
  if (util::trim(*reply) != kOverLimitToken) return;
  ctx_.platform.log.info(kLog, "the service reports the account online on too many computers; disconnecting");
  if (disconnect_) disconnect_();
  ctx_.main.statuslabel.setCaption(ctx_.tr("已经断开", "Disconnected"));
  ctx_.message(ctx_.tr("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开",
                       "Your account has been beyond the online computer connection number, please check the "
                       "previous connection is disconnected"));
}

}  // namespace zavik::service
