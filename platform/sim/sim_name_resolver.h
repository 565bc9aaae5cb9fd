#pragma once
// The simulated machine's resolver: dotted addresses answer themselves,
// names answer from a table the test (or the demo) fills; everything else
// does not resolve. Records every question.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/name_resolver.h"

namespace zavik::platform::sim {

class SimNameResolver : public NameResolver {
 public:
  std::optional<std::string> firstIpv4(const std::string& host) override;
  void addName(const std::string& name, const std::string& address) { names_[name] = address; }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::map<std::string, std::string> names_;
  std::vector<std::string> asked_;
};

}  // namespace zavik::platform::sim
