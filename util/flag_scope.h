#pragma once
// Holds a flag set for as long as it lives, so every way out of a scope
// (return, exception) clears it: a handler that must not run inside itself,
// a change in progress.

namespace zavik::util {

class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace zavik::util
