// Turning one drive of the signed-in account on or off.
#include "drive/core/time.h"
#include "sync/drive_steps.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

namespace fs = std::filesystem;

std::optional<std::string> SyncManager::user_id() const {
  auto account = session_->account();
  if (!account || account->user_id.empty()) return std::nullopt;
  return account->user_id;
}

Status SyncManager::set_drive(const std::string& ns, bool enabled, bool discard,
                              const std::optional<std::vector<std::string>>& exclusions) {
  // While the drive is switched, attach leaves it alone: a runner it started
  // between the stop and the store's change would sync over both.
  run_.begin_switch(ns);
  bool refresh_after = false;
  Status result = switch_drive(ns, enabled, discard, exclusions, refresh_after);
  run_.end_switch(ns);
  if (refresh_after) refresh();
  return result;
}

Status SyncManager::switch_drive(const std::string& ns, bool enabled, bool discard,
                                 const std::optional<std::vector<std::string>>& exclusions, bool& refresh_after) {
  const auto user = user_id();
  if (!user) return Error::signed_out("no session");
  DRIVE_ASSIGN(auto found, identity(*user, ns));
  // Named apart, not bound: clang 14 cannot capture a structured binding.
  const StoreIdentity& id = found.first;
  const fs::path& store_path = found.second;
  const std::string account = id.account.to_string();

  if (enabled) {
    stop_runner(ns);
    std::optional<std::vector<NodeId>> ids;
    if (exclusions) {
      DRIVE_ASSIGN(auto parsed, parse_ids(*exclusions));
      ids = std::move(parsed);
    }
    Status switched_on = settings_.edit([&](folders::SyncConfig& config) -> Status {
      if (!config.turn_on(root_, id.server, account, ns)) return Error::not_found(ns);
      DRIVE_TRY(switch_on(store_path, id, ids));
      return settings_.save(config);
    });
    DRIVE_TRY(switched_on);
    run_.erase_status(ns);
    emit();
    refresh_after = true;
    return ok();
  }

  // The runner must not go on writing into a folder the user keeps, over a
  // database that is about to go.
  if (!discard) stop_runner(ns);
  bool runner_carries_on = false;
  folders::Binding binding;
  Status switched_off = settings_.edit([&](folders::SyncConfig& config) -> Status {
    auto updated = config.turn_off(id.server, account, ns, discard);
    if (!updated) return Error::not_found(ns);
    binding = *updated;
    if (discard) {
      DRIVE_ASSIGN(Store store, open_store_file(store_path, id));
      DRIVE_TRY(store.exclude_everything(now_ms()));
    } else {
      DRIVE_TRY(Store::destroy(store_path));
    }
    DRIVE_TRY(settings_.save(config));
    runner_carries_on = config.is_set_up(binding.server, binding.account) && (binding.enabled || binding.removing);
    return ok();
  });
  DRIVE_TRY(switched_off);
  if (runner_carries_on) {
    const std::optional<WakeSender> sender = run_.sender(ns);
    if (sender) (void)sender->send(Wake::Retry);
    else refresh_after = true;
  } else {
    stop_runner(ns);
    mark_not_synced(binding);
  }
  emit();
  return ok();
}

}  // namespace drive::sync
