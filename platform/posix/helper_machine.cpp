/*
 * Builds the helper-backed machine backends around one HelperClient and keeps the change list's
 * journal in memory. The members are built in declaration order, so helper exists before the ports
 * that hold a reference to it. They are destroyed in reverse, so dialup clears its handlers before
 * the client is torn down.
 */
#include "platform/posix/helper_machine.h"

#include <variant>

namespace zavik::platform::posix {

namespace {
constexpr const char* kDialUpParameters = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
constexpr const char* kProhibitIpSec = "ProhibitIpSec";
}  // namespace

std::vector<JournalEntry> SessionJournal::entries() {
  std::vector<JournalEntry> out;
  for (const auto& [id, text] : entries_) out.push_back({id, text});
  return out;
}

std::optional<std::uint64_t> SessionJournal::add(const std::string& text) {
  // A text containing a newline is refused.
  if (text.find('\n') != std::string::npos) return std::nullopt;
  // Ids start at 1, only grow, and are never reused within a run.
  entries_[++lastId_] = text;
  return lastId_;
}

bool SessionJournal::strike(std::uint64_t id) {
  // Reports true even for an id that was never added.
  entries_.erase(id);
  return true;
}

HelperMachine::HelperMachine(Registry& registry, Log& log, std::string socketPath)
    : helper({std::move(socketPath), &log}), iptables(helper, &log), dns(helper, &log), dialup(helper, &log) {
  installDialUpParameters(registry);
}

bool HelperMachine::installDialUpParameters(Registry& registry) {
  const auto value = registry.readValue(Hive::LocalMachine, kDialUpParameters, kProhibitIpSec);
  // Only a 32-bit number equal to 1 counts as set; any other type or value is written over.
  const auto* number = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
  if (number && *number == 1) return true;
  return registry.createKey(Hive::LocalMachine, kDialUpParameters) &&
         registry.writeValue(Hive::LocalMachine, kDialUpParameters, kProhibitIpSec, std::uint32_t{1});
}

std::optional<protocol::Reply> HelperMachine::hello() {
  protocol::Request q;
  q.op = protocol::Op::Hello;
  q.version = protocol::kVersion;
  auto reply = helper.call(std::move(q), 5000);
  // Unlike the ports, a refusal here also gives nothing.
  if (!reply || reply->status != protocol::Status::Done) return std::nullopt;
  return reply;
}

}  // namespace zavik::platform::posix
