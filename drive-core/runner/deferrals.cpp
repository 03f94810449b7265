// Operations deferred for the same reason again and again: their growing
// waits and lasting per-path failures (the rule is runner::on_deferral).
#include <set>
#include <string>
#include <vector>

#include "drive/runner/loop_tables.h"
#include "drive/runner/runner.h"

namespace drive {

std::int64_t Runner::note_deferral(const PendingOp& op, const StopDefer& defer, const std::string& path) {
  const std::string key = op.dedupe_key();
  auto it = st_.deferrals.find(key);
  if (it != st_.deferrals.end() && it->second.message != defer.message) {
    // Another reason: counted anew.
    forget_deferral(key);
    it = st_.deferrals.end();
  }
  if (it == st_.deferrals.end()) it = st_.deferrals.emplace(key, Deferral{defer.message, 0, std::nullopt}).first;
  Deferral& d = it->second;
  const runner::DeferStep step = runner::on_deferral(defer, d.repeats);
  if (d.repeats < UINT32_MAX) ++d.repeats;
  // Recorded once: a failure already held keeps the time it was first seen.
  if (step.lasting && d.failure_path != path) {
    drop_failure_of(d);
    file_error(path, defer.message);
    d.failure_path = path;
  }
  return step.delay_ms;
}

void Runner::forget_deferral(const std::string& dedupe_key) {
  auto it = st_.deferrals.find(dedupe_key);
  if (it == st_.deferrals.end()) return;
  drop_failure_of(it->second);
  st_.deferrals.erase(it);
}

void Runner::drop_failure_of(const Deferral& d) {
  if (!d.failure_path) return;
  // Unless another failure has taken its place since.
  auto held = st_.file_errors.map().find(*d.failure_path);
  if (held != st_.file_errors.map().end() && held->second.message == d.message) clear_file_error(*d.failure_path);
}

Status Runner::forget_gone_deferrals() {
  if (st_.deferrals.empty()) return {};
  DRIVE_ASSIGN(const std::set<std::string> queued, eng().read_queue([](const std::map<OpId, PendingOp>& ops) {
    std::set<std::string> keys;
    for (const auto& [id, op] : ops) keys.insert(op.dedupe_key());
    return keys;
  }));
  std::vector<std::string> gone;
  for (const auto& [key, d] : st_.deferrals) {
    if (!queued.count(key)) gone.push_back(key);
  }
  for (const auto& key : gone) forget_deferral(key);
  return {};
}

}  // namespace drive
