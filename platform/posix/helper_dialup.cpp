/*
 * Implements the dial-up port by sending each operation as a helper request through ask. ask turns
 * a missing reply into 711 and a refusal into the helper's code after logging it. Dial states come
 * as DialState events, which the event handler stores into latest_ on the reader thread, and
 * connectState reads them from there. dialling_ is set by an accepted dial and cleared by a
 * hang-up that succeeded or timed out waiting; the lost handler uses it to mark the link dropped.
 * The destructor clears both handlers, and because a setter waits for a running handler, none runs
 * on this object afterwards.
 */
#include "platform/posix/helper_dialup.h"

#include "platform/posix/helper_ip_tables.h"

namespace zavik::platform::posix {

namespace {
// The time-out of every request. hangUp adds the helper's own wait to it.
constexpr int kCallMs = 5000;
using protocol::Op;

// Builds a request carrying a name, or an empty name for operations that take none.
protocol::Request request(Op op, const std::string& name = {}) {
  protocol::Request q;
  q.op = op;
  q.name = name;
  return q;
}

// Builds a request carrying a dial handle.
protocol::Request request(Op op, DialHandle handle) {
  protocol::Request q;
  q.op = op;
  q.handle = handle;
  return q;
}
}  // namespace

HelperDialUp::HelperDialUp(HelperClient& helper, Log* log) : helper_(helper), log_(log) {
  helper_.setEventHandler([this](const protocol::Event& e) {
    // Only DialState events are taken; events for any other op are ignored.
    if (e.op == Op::DialState) latest_.store(e.state);
  });
  helper_.setLostHandler([this] {
    // A dial in progress or a link up is gone with the helper's undo; one
    // that had ended already keeps its end.
    const int state = latest_.load();
    // A state that is disconnected, or one from 600 up to 4095, counts as ended and is left as it
    // is.
    const bool ended = state == kDialDisconnected || (state >= 600 && state < 4096);
    // exchange clears dialling_, so only the first loss after a dial rewrites the state, and a
    // loss with no dial in force changes nothing.
    if (dialling_.exchange(false) && !ended) latest_.store(kDialDisconnected);
  });
}

HelperDialUp::~HelperDialUp() {
  helper_.setEventHandler(nullptr);
  helper_.setLostHandler(nullptr);
}

// code is set on every path. A reply is returned only when the helper carried the request out.
std::optional<protocol::Reply> HelperDialUp::ask(protocol::Request q, int timeoutMs, int& code) {
  auto reply = helper_.call(std::move(q), timeoutMs);
  if (!reply) {
    code = kDialServiceUnavailable;
    return std::nullopt;
  }
  if (reply->status == protocol::Status::Refused) {
    logRefusal(log_, *reply);
    code = reply->code;
    return std::nullopt;
  }
  code = reply->code;
  return reply;
}

std::string HelperDialUp::errorText(int code) const {
  if (code == kDialServiceUnavailable) {
    // The client's problem is empty when a connection failed without a recorded reason; the
    // generic sentence covers that case.
    const std::string why = helper_.problem();
    return why.empty() ? "The dial-up service (zavik-helper) cannot be reached." : why;
  }
  return DialUp::errorText(code);
}

// The phonebook argument is not sent; the helper keeps the entries.
int HelperDialUp::writeEntry(Phonebook, const std::string& name, const PhonebookEntry& entry) {
  auto q = request(Op::WriteEntry, name);
  q.entry = entry;
  int code = 0;
  ask(std::move(q), kCallMs, code);
  return code;
}

int HelperDialUp::storeCredentials(Phonebook, const std::string& name, const DialCredentials& credentials) {
  auto q = request(Op::StoreCredentials, name);
  q.userName = credentials.userName;
  q.password = credentials.password;
  int code = 0;
  ask(std::move(q), kCallMs, code);
  return code;
}

int HelperDialUp::loadDialParams(Phonebook, const std::string& name, DialParams& params) {
  int code = 0;
  const auto reply = ask(request(Op::LoadDialParams, name), kCallMs, code);
  // params is left untouched unless the helper answered with code 0.
  if (reply && code == 0) params = {reply->name, reply->userName, reply->password};
  return code;
}

int HelperDialUp::validateName(Phonebook, const std::string& name) {
  int code = 0;
  ask(request(Op::ValidateName, name), kCallMs, code);
  return code;
}

int HelperDialUp::readEntry(Phonebook, const std::string& name, PhonebookEntry& entry) {
  int code = 0;
  const auto reply = ask(request(Op::ReadEntry, name), kCallMs, code);
  if (reply && code == 0) entry = reply->entry;
  return code;
}

int HelperDialUp::deleteEntry(Phonebook, const std::string& name) {
  int code = 0;
  ask(request(Op::DeleteEntry, name), kCallMs, code);
  return code;
}

DialStart HelperDialUp::dial(Phonebook, const DialParams& params) {
  auto q = request(Op::Dial, params.entryName);
  q.userName = params.userName;
  q.password = params.password;
  int code = 0;
  const auto reply = ask(std::move(q), kCallMs, code);
  // A failed dial returns handle 0 with its code.
  if (!reply || code != 0) return {code, 0};
  // Set only after the helper accepted the dial.
  dialling_ = true;
  return {0, reply->handle};
}

int HelperDialUp::queryState(DialHandle handle) {
  int code = 0;
  const auto reply = ask(request(Op::QueryState, handle), kCallMs, code);
  // The helper's store reached latest_ as an event before this reply.
  return reply ? reply->state : 0;
}

int HelperDialUp::hangUp(DialHandle handle, int waitMs, bool reportState) {
  auto q = request(Op::HangUp, handle);
  q.waitMs = waitMs;
  q.reportState = reportState;
  int code = 0;
  // The helper may itself wait up to waitMs, so the time-out is longer by that much: waitMs 3000
  // gives 8000 ms.
  ask(std::move(q), waitMs + kCallMs, code);
  // Any other code leaves dialling_ set, so a later lost connection still marks the link dropped.
  if (code == 0 || code == kDialWaitTimedOut) dialling_ = false;
  return code;
}

std::optional<ActiveConnection> HelperDialUp::activeConnection() {
  int code = 0;
  const auto reply = ask(request(Op::ActiveConnection), kCallMs, code);
  // A failure and a helper that found no connection both give nothing.
  if (!reply || !reply->found) return std::nullopt;
  return ActiveConnection{reply->handle, reply->name};
}

std::optional<std::uint32_t> HelperDialUp::clientAddress(DialHandle handle) {
  int code = 0;
  const auto reply = ask(request(Op::ClientAddress, handle), kCallMs, code);
  if (!reply || !reply->found) return std::nullopt;
  return reply->address;
}

TrafficCounters HelperDialUp::traffic(DialHandle handle) {
  int code = 0;
  const auto reply = ask(request(Op::Traffic, handle), kCallMs, code);
  // No reply, or a refusal, gives zero counters.
  return reply ? reply->traffic : TrafficCounters{};
}

void HelperDialUp::resetTraffic(DialHandle handle) {
  int code = 0;
  ask(request(Op::ResetTraffic, handle), kCallMs, code);
}

}  // namespace zavik::platform::posix
