// RunnerTestAccess: the runner tests' way into one Runner. It drives the
// parts of the loop one at a time (a cycle, a message, a failure) and reads
// the runner's status, state and engine, which production code sees only
// through the status sink. Tests only: it lives beside the tests, off the
// public include path. Same thread rules as the Runner (its test thread).
#pragma once

#include <cstdint>
#include <optional>

#include "drive/runner/runner.h"

namespace drive {

class RunnerTestAccess {
 public:
  explicit RunnerTestAccess(Runner& runner) : r_(runner) {}

  Result<std::optional<std::int64_t>> cycle() { return r_.cycle(); }
  bool handle(Wake wake) { return r_.handle(wake); }
  bool on_failure(const Error& error, Exit& exit) { return r_.on_failure(error, exit); }

  const NamespaceStatus& status() const { return r_.status_; }
  const RunnerState& state() const { return r_.st_; }
  RunnerState& state() { return r_.st_; }
  DriveEngine* engine() { return r_.engine_ ? &*r_.engine_ : nullptr; }
  bool loaded() const { return r_.loaded_; }
  void limit_claims(std::uint32_t batch, int passes) {
    r_.claim_batch_ = batch;
    r_.claim_passes_ = passes;
  }

 private:
  Runner& r_;
};

}  // namespace drive
