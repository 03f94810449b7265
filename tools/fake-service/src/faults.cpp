/*
 * Hands out scripted faults and counts traffic. Endpoint faults wait in queues under a mutex,
 * while the block fault budgets and the counters are atomics that need no lock.
 */
#include "faults.h"

namespace drive::fake {

std::string_view to_string(Endpoint endpoint) {
  // Indexed by the enumerator's value, so the names must follow the order of Endpoint; a name too
  // few would compile and leave an empty entry.
  static constexpr std::array<std::string_view, kEndpointCount> kNames = {
      "me",          "devices",      "namespaces",   "organizations", "refresh",  "device-wipe", "snapshot",
      "children",    "get-node",     "update-node",  "trash-node",    "restore-node", "create-folder",
      "changes",     "wait",         "missing-blocks", "commit",      "manifest", "conflicts", "get-block",
      "put-block",   "desktop-update", "package",    "redirect"};
  return kNames[static_cast<std::size_t>(endpoint)];
}

void Faults::inject(Endpoint endpoint, const Fault& fault, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) queued_[static_cast<std::size_t>(endpoint)].push_back(fault);
}

// Drops the pending faults only; the traffic counters keep their totals.
void Faults::clear() {
  std::lock_guard lock(mutex_);
  for (auto& q : queued_) q.clear();
  lost_puts_ = 0;
  corrupt_gets_ = 0;
}

std::optional<Fault> Faults::take(Endpoint endpoint) {
  std::lock_guard lock(mutex_);
  auto& q = queued_[static_cast<std::size_t>(endpoint)];
  if (q.empty()) return std::nullopt;
  Fault f = std::move(q.front());
  q.pop_front();
  return f;
}

bool Faults::take_one(std::atomic<int>& budget) {
  int have = budget.load();
  // A failed exchange reloads `have`, so the loop retries with the current budget. With 1 left and
  // two callers, one gets true and the other sees 0 and gets false.
  while (have > 0)
    if (budget.compare_exchange_weak(have, have - 1)) return true;
  return false;
}

// Each counter is loaded on its own, so the result is not one consistent moment while requests
// run.
Counters Faults::counters() const {
  Counters c;
  c.connections = connections_.load();
  for (std::size_t i = 0; i < kEndpointCount; ++i) c.requests[i] = requests_[i].load();
  c.block_bytes_received = received_.load();
  c.block_bytes_sent = sent_.load();
  return c;
}

}  // namespace drive::fake
