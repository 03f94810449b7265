// The runner's side of the keep-offline budget: it reports the drive's use
// and, when a download waits for room, records the eviction that the
// policy in eviction.h chooses.
#include <vector>

#include "drive/executor/budget.h"
#include "drive/runner/eviction.h"
#include "drive/runner/runner.h"

namespace drive {

void Runner::sync_budget() {
  if (!config_.budget || !engine_) return;
  config_.budget->set_used(config_.identity.namespace_id, runner::used_bytes(engine_->view().index));
}

Result<bool> Runner::evict_cache() {
  if (!config_.budget) return false;
  sync_budget();
  const std::uint64_t wanted = config_.budget->take_wanted(config_.identity.namespace_id);
  const std::uint64_t over = runner::bytes_over(config_.budget->limit(), config_.budget->used(), wanted);
  if (over != 0) {
    DRIVE_TRY(eng().refresh_pins());
    const std::vector<NodeId> taken = runner::choose_evictions(eng().view(), over);
    if (taken.empty()) return false;
    DRIVE_TRY(eng().commit_local(Outcome{}, [&taken](Staged& s) {
      for (const auto& id : taken) s.drop_pin(id);
    }));
  } else if (wanted == 0) {
    return false;
  }
  // Room was made, or a download asked for it: everything due again.
  DRIVE_TRY(eng().retry_now(now()));
  return true;
}

}  // namespace drive
