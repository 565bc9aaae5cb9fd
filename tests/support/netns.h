#pragma once
// Network namespaces for the tests that need a kernel of their own (echo,
// route tables), so that no packet leaves the machine: a thread of its own
// in a fresh namespace (only a loopback), and a silent host in a namespace
// reached over a veth pair. Both need root; where they cannot be made, the
// reason says why and the test skips.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zavik::testing {

using Sysctl = std::pair<std::string, std::string>;  // path below /proc/sys/, value

// Runs fn on a new thread inside a fresh network namespace whose loopback is
// up, after writing the sysctls there. Sockets fn opens belong to that
// namespace. Returns an empty text, or why the namespace could not be made
// (fn did not run then).
std::string runInFreshNetns(const std::vector<Sysctl>& sysctls, const std::function<void()>& fn);

// A host that does not answer echo requests (net.ipv4.icmp_echo_ignore_all=1)
// in a namespace of its own, reached from the test's namespace through a
// veth pair with a /30 of the benchmarking range 198.18.0.0/15. Requests
// reach it and nothing comes back. The namespace (and with it the veth pair)
// is removed again by the destructor.
class SilentHost {
 public:
  SilentHost();
  ~SilentHost();
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;

  // Empty when the host is ready.
  const std::string& skipReason() const { return reason_; }
  const std::string& address() const { return address_; }

 private:
  void remove();
  static void removeStale();

  std::string namespace_, hostLink_, peerLink_, address_, reason_;
};

// A named namespace of the test's own ("ip netns add"), for tests that set
// up links, addresses and routes there with the ip tool and check them
// with code running inside. Removed again by the destructor; leftovers of
// killed test processes are removed by the next one.
class NamedNetns {
 public:
  // name: prefix and this process's id.
  explicit NamedNetns(const std::string& prefix);
  ~NamedNetns();
  NamedNetns(const NamedNetns&) = delete;
  NamedNetns& operator=(const NamedNetns&) = delete;

  // Empty when the namespace exists.
  const std::string& skipReason() const { return reason_; }
  const std::string& name() const { return name_; }

  // Runs "ip -n <name> <args>"; true on success.
  bool ip(const std::string& args) const;
  // Output of "ip -n <name> <args>".
  std::string ipOutput(const std::string& args) const;
  // Runs fn on a new thread inside the namespace: sockets fn opens belong to
  // it. Empty text, or why the thread could not enter (fn did not run).
  std::string enter(const std::function<void()>& fn) const;

 private:
  std::string prefix_, name_, reason_;
};

}  // namespace zavik::testing
