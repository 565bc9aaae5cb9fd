#pragma once
// The machine-side backends of the Linux client running as an ordinary
// user, made in one place for every composition root on the real machine
// (the Qt client with ZAVIK_MACHINE=linux, the headless live driver): route
// tables read here and changed by zavik-helper, the adapters' DNS and the
// dial-up through the helper, no service host, the system resolver.
//
// The undo journal stays in this process (SessionJournal): the client's
// change list works over it as before, while what survives a crash is the
// helper's own journal of what it did. A client that dies is undone by the
// helper at once; a helper that dies is undone at its next start.
#include <map>
#include <optional>
#include <string>

#include "platform/journal.h"
#include "platform/log.h"
#include "platform/posix/helper_adapter_dns.h"
#include "platform/posix/helper_client.h"
#include "platform/posix/helper_dialup.h"
#include "platform/posix/helper_ip_tables.h"
#include "platform/posix/no_service_host.h"
#include "platform/posix/system_name_resolver.h"
#include "platform/registry.h"

namespace zavik::platform::posix {

// The change list's journal for one run of the client, in memory.
class SessionJournal : public Journal {
 public:
  std::vector<JournalEntry> entries() override;
  std::optional<std::uint64_t> add(const std::string& text) override;
  bool strike(std::uint64_t id) override;

 private:
  std::map<std::uint64_t, std::string> entries_;
  std::uint64_t lastId_ = 0;
};

class HelperMachine {
 public:
  // Also marks the dial-up service's IPsec switch off in the registry
  // (installDialUpParameters): every mode-2 dial here is plain L2TP, so the
  // mode-2 repair has nothing to set up.
  HelperMachine(Registry& registry, Log& log, std::string socketPath = HelperClient::defaultSocketPath());
  HelperMachine(const HelperMachine&) = delete;
  HelperMachine& operator=(const HelperMachine&) = delete;

  // The dial-up service's parameters key with "ProhibitIpSec" = 1, written
  // unless it is there already. False when the registry refused it.
  static bool installDialUpParameters(Registry& registry);

  // Asks the helper who it sees (its Hello): the reply, or nothing when it
  // cannot be asked (helper.problem() then says why and what to do).
  std::optional<protocol::Reply> hello();

  HelperClient helper;
  HelperIpTables iptables;
  HelperAdapterDns dns;
  SessionJournal journal;
  HelperDialUp dialup;
  NoServiceHost services;
  SystemNameResolver resolver;
};

}  // namespace zavik::platform::posix
