#pragma once
// IP-table port. At start the client loads the system's IP helper entry
// points; the route, ARP, address and adapter tables come through here.
namespace zavik::platform {

class IpTables {
 public:
  virtual ~IpTables() = default;
  // Makes the table functions available. False when the system lacks them;
  // later table calls then fail and their callers skip the step.
  virtual bool load() = 0;
};

}  // namespace zavik::platform
