/*
 * Exercises ChangeList with a tiny map-based Machine whose apply and undo steps can be made to
 * work, refuse or throw. The `set` helper turns one named value into a MachineChange carrying a
 * description, a tag and the two steps. The tests check four things: undoAll runs newest first,
 * keeps going past failed undos and counts them; a failed apply is logged and never held; undo by
 * tag takes back only that kind; holds reports which tags are still in force.
 */
#include "steering/change_list.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/recording_log.h"

namespace zavik::steering {
namespace {

// A tiny machine: named settings that changes set and undo.
struct Machine {
  std::map<std::string, std::string> values;
  // The name is pushed before the undo step runs, so refused and throwing undos are recorded too.
  std::vector<std::string> undone;  // in the order the undo steps ran
};

enum class Step { Works, Refuses, Throws };

// Both lambdas capture the Machine by reference, so it must outlive every apply and undo the list
// runs.
MachineChange set(Machine& m, const std::string& name, const std::string& tag, Step apply = Step::Works,
                  Step undo = Step::Works) {
  // Works gives true and Refuses gives false; Throws raises "device busy", which the log shows in
  // parentheses.
  auto run = [](Step s) {
    if (s == Step::Throws) throw std::runtime_error("device busy");
    return s == Step::Works;
  };
  return {"set " + name, tag,
          [&m, name, apply, run] {
            if (!run(apply)) return false;
            m.values[name] = "changed";
            return true;
          },
          [&m, name, undo, run] {
            m.undone.push_back(name);
            if (!run(undo)) return false;
            m.values.erase(name);
            return true;
          }};
}

TEST(ChangeList, UndoRunsNewestFirstAndGoesOnPastFailures) {
  struct Case {
    const char* name;
    std::vector<Step> undoSteps;  // per entry, oldest first
    // Refused and thrown undos both count: "all fail" gives 3.
    std::size_t failures;
    // A failed undo skips the erase, so its value stays; the std::map keeps names sorted.
    std::vector<std::string> left;  // values still changed afterwards
  } cases[] = {
      {"all work", {Step::Works, Step::Works, Step::Works}, 0, {}},
      {"middle refuses", {Step::Works, Step::Refuses, Step::Works}, 1, {"v1"}},
      {"newest throws", {Step::Works, Step::Works, Step::Throws}, 1, {"v2"}},
      {"all fail", {Step::Refuses, Step::Throws, Step::Refuses}, 3, {"v0", "v1", "v2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    platform::sim::RecordingLog log;
    ChangeList list(log);
    for (std::size_t i = 0; i < c.undoSteps.size(); ++i)
      ASSERT_TRUE(list.apply(set(m, "v" + std::to_string(i), "routes", Step::Works, c.undoSteps[i])));

    EXPECT_EQ(list.undoAll(), c.failures);
    // The order stays v2, v1, v0 even when a later undo fails.
    EXPECT_EQ(m.undone, (std::vector<std::string>{"v2", "v1", "v0"}));
    std::vector<std::string> left;
    for (const auto& [name, value] : m.values) left.push_back(name);
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(list.empty());
    for (const std::string& name : c.left) EXPECT_TRUE(log.contains("machine", "could not undo: set " + name));
  }
}

TEST(ChangeList, AFailedApplyIsLoggedAndNeverUndone) {
  Machine m;
  platform::sim::RecordingLog log;
  ChangeList list(log);
  EXPECT_TRUE(list.apply(set(m, "dns", "DNS")));
  EXPECT_FALSE(list.apply(set(m, "route", "routes", Step::Refuses)));
  EXPECT_FALSE(list.apply(set(m, "gateway", "routes", Step::Throws)));
  EXPECT_TRUE(log.contains("machine", "could not apply: set route"));
  EXPECT_TRUE(log.contains("machine", "could not apply: set gateway (device busy)"));
  EXPECT_EQ(list.descriptions(), std::vector<std::string>{"set dns"});
  // Only dns was held, so only its undo runs and none fails.
  EXPECT_EQ(list.undoAll(), 0u);
  EXPECT_EQ(m.undone, std::vector<std::string>{"dns"});
}

TEST(ChangeList, OneKindIsUndoneAloneAndTagsTellWhatIsInForce) {
  Machine m;
  platform::sim::RecordingLog log;
  ChangeList list(log);
  list.apply(set(m, "route a", "game routes"));
  list.apply(set(m, "dns", "DNS"));
  list.apply(set(m, "route b", "game routes"));
  EXPECT_TRUE(list.holds("game routes"));
  EXPECT_TRUE(list.holds("DNS"));
  EXPECT_FALSE(list.holds("server route"));

  EXPECT_EQ(list.undo("game routes"), 0u);
  EXPECT_EQ(m.undone, (std::vector<std::string>{"route b", "route a"}));
  EXPECT_FALSE(list.holds("game routes"));
  EXPECT_TRUE(list.holds("DNS"));
  EXPECT_EQ(m.values.count("dns"), 1u);
}

}  // namespace
}  // namespace zavik::steering
