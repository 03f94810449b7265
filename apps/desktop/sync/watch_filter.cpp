/*
 * Turns watcher events into Wake::Local messages, holding one back only when it names paths and
 * all are transfer temporaries; one ordinary or non-UTF-8 name lets it through.
 */
#include "sync/watch_filter.h"

#include "drive/disk/names.h"

namespace drive::sync {

bool only_temporaries(const watch::Event& event) {
  if (event.names.empty()) return false;
  for (const auto& name : event.names) {
    if (!disk::is_utf8(name) || name.size() < disk::kTempPrefix.size() || !name.starts_with(disk::kTempPrefix)) return false;
  }
  return true;
}

watch::Callback watch(WakeSender sender) {
  return [sender = std::move(sender)](const watch::Event& event) {
    if (!only_temporaries(event)) (void)sender.send(Wake::Local);
  };
}

}  // namespace drive::sync
